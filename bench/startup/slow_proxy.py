"""Forwards TCP connections from LISTEN_PORT to TARGET_PORT on the loopback,
holding every chunk DELAY_MS in each direction (and the connection's opening
once): the service as if it were that far away.
Usage: slow_proxy.py LISTEN_PORT TARGET_PORT DELAY_MS"""
import asyncio
import sys

LISTEN, TARGET, DELAY = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]) / 1000


async def pipe(reader, writer):
    try:
        while data := await reader.read(65536):
            await asyncio.sleep(DELAY)
            writer.write(data)
            await writer.drain()
    except (ConnectionError, OSError):
        pass
    finally:
        writer.close()


async def forward(client_reader, client_writer):
    await asyncio.sleep(DELAY)
    try:
        service_reader, service_writer = await asyncio.open_connection("127.0.0.1", TARGET)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(pipe(client_reader, service_writer), pipe(service_reader, client_writer))


async def main():
    server = await asyncio.start_server(forward, "127.0.0.1", LISTEN)
    async with server:
        await server.serve_forever()


asyncio.run(main())
