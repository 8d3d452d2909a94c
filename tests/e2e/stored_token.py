"""The refresh token the desktop keeps in the Secret Service, as the tests see it."""
import subprocess

SECRET = ["service", "com.sormavine.desktop", "username", "refresh-token"]


def clear_stored_token():
    """Forgets the stored session: the next start shows the sign-in screen."""
    subprocess.run(["secret-tool", "clear", *SECRET], check=False)


def stored_token_exists():
    return subprocess.run(["secret-tool", "lookup", *SECRET], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def stored_token():
    return subprocess.run(["secret-tool", "lookup", *SECRET], capture_output=True, check=True).stdout.decode()
