"""Signs in to the fake service at BASE_URL with its demo code and prints the
new session's refresh token (no line break), for the secret store."""
import json
import sys
import urllib.request

base = sys.argv[1]


def post(path, body):
    request = urllib.request.Request(base + path, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as reply:
        return json.loads(reply.read())


challenge = post("auth/whatsapp/request", {"phone_e164": "+5541999990000", "purpose": "phone_access"})
session = post("auth/whatsapp/verify", {"challenge_id": challenge["challenge_id"], "code": "123456"})
sys.stdout.write(session["refresh_token"])
