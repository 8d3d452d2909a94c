#!/usr/bin/env bash
# One command to click through every screen without the real service: sets up
# the machine, builds the client against the bundled fake service, starts the
# fake with demo data (a physician, two clinics, patients, issued reports with
# their PDFs, training samples in every state) and opens the client. The fake
# stops when the client closes.
set -euo pipefail
cd "$(dirname "$0")/.."

port=18090  # the address the demo build is made for (CMakePresets.json)
bash scripts/setup.sh demo
cmake --preset demo >/dev/null
cmake --build --preset demo -j "$(nproc)"

build=build/demo
started="$(mktemp)"
"$build/tests/fake_service/sormavine-fake-service" --showcase "$port" web/public/report-schema.json >"$started" &
fake=$!
stop_fake() {
  kill "$fake" 2>/dev/null || true
  wait "$fake" 2>/dev/null || true
  rm -f "$started"
}
trap stop_fake EXIT
trap 'exit 130' INT TERM

# The fake prints its address once it listens.
for _ in $(seq 100); do
  [ -s "$started" ] && break
  if ! kill -0 "$fake" 2>/dev/null; then
    echo "demo.sh: the fake service did not start (is port $port in use?)" >&2
    exit 1
  fi
  sleep 0.1
done
[ -s "$started" ] || { echo "demo.sh: the fake service did not answer" >&2; exit 1; }

echo "Serviço de demonstração em $(cat "$started")"
echo "Entre com qualquer celular ou CRM; o código de acesso é 123456."
"$build/src/sormavine-desktop"
