#!/usr/bin/env python3
"""A raw NMEA log with every GGA and RMC position moved a distance east, for
trying the analysis window's comparison of two logs (the same receiver's log
beside itself, moved). The move is along the parallel on a sphere of the
WGS84 equatorial radius: close to, not exactly, the ellipsoid's metres.

    python3 tools/shift_nmea.py IN.nmea OUT.nmea METRES
"""
import math
import re
import sys

SENTENCE = re.compile(r"^\$(..(GGA|RMC)),(.*)\*[0-9A-Fa-f]{2}$")


def checksum(body):
    value = 0
    for ch in body:
        value ^= ord(ch)
    return "%02X" % value


def shifted(line, metres):
    match = SENTENCE.match(line.strip())
    if not match:
        return line
    body = line.strip()[1:line.strip().index("*")]
    fields = body.split(",")
    lat_at, lon_at = (2, 4) if match.group(2) == "GGA" else (3, 5)
    lat, lon = fields[lat_at], fields[lon_at]
    if not lat or not lon or "." not in lon:
        return line
    latitude = int(lat[:2]) + float(lat[2:]) / 60
    longitude = int(lon[:3]) + float(lon[3:]) / 60
    longitude += math.degrees(metres / (6378137.0 * math.cos(math.radians(latitude))))
    decimals = len(lon.split(".")[1])
    degrees = int(longitude)
    fields[lon_at] = "%03d%0*.*f" % (degrees, 3 + decimals, decimals, (longitude - degrees) * 60)
    body = ",".join(fields)
    return "$" + body + "*" + checksum(body)


def main():
    source, target, metres = sys.argv[1], sys.argv[2], float(sys.argv[3])
    with open(source, encoding="latin-1", newline="") as f:
        lines = f.read().splitlines()
    with open(target, "w", encoding="latin-1", newline="") as f:
        f.write("".join(shifted(line, metres) + "\r\n" for line in lines))


if __name__ == "__main__":
    main()
