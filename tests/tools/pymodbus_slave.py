#!/usr/bin/env python3
"""A Modbus RTU slave built on pymodbus, a stack nobody here wrote.

Serves holding registers 256..1462 on a serial device until killed. Its
image differs from kt9-sim's so that a test can tell who answered.

pymodbus does the framing, decoding and answering; the line is read with
pyserial directly, since Debian's pymodbus server needs serial_asyncio,
which its package does not pull in.
"""
import argparse

import serial
from pymodbus.datastore import ModbusSequentialDataBlock, ModbusSlaveContext
from pymodbus.factory import ServerDecoder
from pymodbus.framer.rtu_framer import ModbusRtuFramer

FIRST, LAST = 256, 1462

# register: value; every other register holds 0.
IMAGE = {
    256: 251,   # 1#回风温度 25.1
    261: 180,   # 1#出风温度 18.0
    269: 600,   # 1#回风湿度 60.0
    512: 1,     # 内风机 on
    1024: 23,   # 监控开关机 off
    1281: 1,    # 回风低温告警 active
}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", required=True)
    parser.add_argument("--slave", type=int, default=1)
    args = parser.parse_args()

    values = [IMAGE.get(address, 0) for address in range(FIRST, LAST + 1)]
    block = ModbusSequentialDataBlock(FIRST, values)
    slave = ModbusSlaveContext(hr=block, zero_mode=True)
    framer = ModbusRtuFramer(ServerDecoder())
    line = serial.Serial(args.port, baudrate=9600, bytesize=8, parity="N", stopbits=1,
                         timeout=0.05)

    def answer(request):
        response = request.execute(slave)
        response.unit_id = request.unit_id
        response.transaction_id = request.transaction_id
        line.write(framer.buildPacket(response))

    while True:
        data = line.read(256)
        if data:
            framer.processIncomingPacket(data, answer, unit=[args.slave], single=False)


if __name__ == "__main__":
    main()
