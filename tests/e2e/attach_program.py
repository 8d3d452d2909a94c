#!/usr/bin/env python3
"""Stands in for the browser that WebKitWebDriver starts for a new session, to
attach that session to a program already running: the driver expects the
browser's inspector server on the address it gives in WEBKIT_INSPECTOR_SERVER,
and this forwards every connection there to the running program's own
inspector server, whose address is the first argument."""
import os
import socket
import sys
import threading


def pipe(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    finally:
        try:
            sink.shutdown(socket.SHUT_WR)
        except OSError:
            pass


def main():
    target_host, target_port = sys.argv[1].rsplit(":", 1)
    host, port = os.environ["WEBKIT_INSPECTOR_SERVER"].rsplit(":", 1)
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((host, int(port)))
    server.listen(4)
    while True:
        driver, _ = server.accept()
        program = socket.create_connection((target_host, int(target_port)))
        threading.Thread(target=pipe, args=(driver, program), daemon=True).start()
        threading.Thread(target=pipe, args=(program, driver), daemon=True).start()


if __name__ == "__main__":
    main()
