#!/usr/bin/python3
"""A raw NMEA log read into a pandas DataFrame with the raw log reader's
columns, the way a Python user would write it: sentence by sentence, each
checked and split as pynmea2 does (its sentence regular expression, the XOR
checksum over the characters, the fields split on commas), one row per epoch
(the sentences that share a UTC time), the frame built at the end.

pynmea2 is not a Debian package and PyPI cannot be reached here, so the
parsing pynmea2 does is written out below in the same steps; with pynmea2
installed the loop would call pynmea2.parse(line, check=True) instead.

    /usr/bin/python3 bench/raw_log_pandas.py LOG      prints the rows and the seconds taken
"""
import datetime
import functools
import operator
import re
import sys
import time

import pandas as pd

# pynmea2's NMEASentence.sentence_re, as in its nmea.py.
SENTENCE_RE = re.compile(r'''
    # start of string, optional whitespace, optional '$'
    ^\s*\$?

    # message (from '$' or start to checksum or end, non-inclusve)
    (?P<nmea_str>
        # sentence type identifier
        (?P<sentence_type>

            # proprietary sentence
            (P\w{3})|

            # query sentence, ie: 'CCGPQ,GGA'
            # NOTE: this should have no data
            (\w{2}\w{2}Q,\w{3})|

            # taker sentence, ie: 'GPGGA'
            (\w{2}\w{3},)
        )

        # rest of message
        (?P<data>[^*]*)

    )
    # checksum: *HH
    (?:[*](?P<checksum>[A-F0-9]{2}))?

    # optional trailing whitespace
    \s*[\r\n]*$
    ''', re.X | re.IGNORECASE)

SYSTEMS = {'GP': 'GPS', 'GL': 'GLONASS', 'GA': 'Galileo', 'GB': 'BeiDou', 'BD': 'BeiDou',
           'GQ': 'QZSS', 'QZ': 'QZSS', 'GI': 'NavIC'}
GSA_SYSTEM_IDS = {'1': 'GPS', '2': 'GLONASS', '3': 'Galileo', '4': 'BeiDou', '5': 'QZSS', '6': 'NavIC'}


def parse(line):
    """Talker, type and fields of a sentence, as pynmea2.parse(line, check=True) finds them; None if it raises."""
    match = SENTENCE_RE.match(line)
    if not match:
        return None
    nmea_str = match.group('nmea_str')
    checksum = match.group('checksum')
    if checksum:
        if functools.reduce(operator.xor, map(ord, nmea_str), 0) != int(checksum, 16):
            return None
    elif not checksum:
        return None  # check=True: pynmea2 raises on a missing checksum
    sentence_type = match.group('sentence_type').rstrip(',')
    if sentence_type.startswith('P'):
        return None
    return sentence_type[:2], sentence_type[2:], match.group('data').split(',')


def timestamp(text):
    """pynmea2's timestamp(): hhmmss[.ss] as datetime.time."""
    hour, minute, second = int(text[0:2]), int(text[2:4]), int(text[4:6])
    micro = int(round(float(text[6:]) * 1e6)) if len(text) > 6 else 0
    return datetime.time(hour, minute, second, micro)


def number(text):
    try:
        return float(text)
    except ValueError:
        return float('nan')


def degrees(value, hemisphere):
    """pynmea2's latitude/longitude: dddmm.mmmm to signed degrees."""
    if not value:
        return float('nan')
    point = value.find('.')
    split = (point if point >= 0 else len(value)) - 2
    result = float(value[:split]) + float(value[split:]) / 60
    return -result if hemisphere in ('S', 'W') else result


class Epochs:
    def __init__(self):
        self.rows = []
        self.row = None
        self.time = None
        self.date = None
        self.view = {}      # (talker, signal) -> {(system, prn): snr}
        self.used = set()   # (system, prn)
        self.dops = (float('nan'),) * 3
        self.last_was_gsa = False

    def at(self, t):
        if self.row is not None and t == self.time:
            return
        self.close()
        self.time = t
        self.row = {'tod': t}

    def close(self):
        if self.row is None:
            return
        row = self.row
        in_view = {}
        best = {}
        for satellites in self.view.values():
            for (system, prn), snr in satellites.items():
                in_view.setdefault(system, set()).add(prn)
                if snr is not None:
                    best[(system, prn)] = max(best.get((system, prn), 0), snr)
        for system in ('GPS', 'GLONASS', 'Galileo', 'BeiDou', 'QZSS', 'NavIC'):
            if system in in_view:
                row['InView_' + system] = len(in_view[system])
        used = [best[s] for s in self.used if s in best]
        if used:
            row['CN0_Used'] = sum(used) / len(used)
        row['PDOP'], row['GSA_HDOP'], row['VDOP'] = self.dops
        self.rows.append(row)

    def sentence(self, talker, kind, f):
        if kind != 'GSA':
            self.last_was_gsa = False
        if kind in ('GGA', 'RMC', 'GST', 'ZDA', 'GNS', 'GBS') and f[0]:
            self.at(timestamp(f[0]))
        elif kind == 'GLL' and len(f) > 4 and f[4]:
            self.at(timestamp(f[4]))
        if self.row is None:
            return
        row = self.row
        if kind == 'GGA':
            row['Latitude'] = degrees(f[1], f[2])
            row['Longitude'] = degrees(f[3], f[4])
            row['RTK_Status'] = f[5]
            row['Satellites'] = number(f[6])
            row['HDOP'] = number(f[7])
            row['Altitude'] = number(f[8])
            row['Correction_Age'] = number(f[12])
            if f[13]:
                row['Station'] = f[13]
        elif kind == 'RMC':
            if f[6]:
                row['Speed'] = float(f[6]) * 1.852
            if f[8] and self.date is None:
                self.date = datetime.date(2000 + int(f[8][4:6]), int(f[8][2:4]), int(f[8][0:2]))
        elif kind == 'VTG':
            if len(f) > 6 and f[6]:
                row['Speed'] = float(f[6])
        elif kind == 'GST':
            row['Lat_Error'], row['Lon_Error'], row['Alt_Error'] = number(f[5]), number(f[6]), number(f[7])
        elif kind == 'GSA':
            if not self.last_was_gsa:
                self.used = set()
            self.last_was_gsa = True
            system = GSA_SYSTEM_IDS.get(f[17]) if len(f) > 17 else SYSTEMS.get(talker)
            self.used.update((system, prn) for prn in f[2:14] if prn)
            self.dops = (number(f[14]), number(f[15]), number(f[16]))
        elif kind == 'GSV':
            signal = f[-1] if len(f) % 4 == 0 else ''
            key = (talker, signal)
            if f[1] == '1':
                self.view[key] = {}
            system = SYSTEMS.get(talker, talker)
            satellites = self.view.setdefault(key, {})
            for i in range(3, len(f) - 3, 4):
                if f[i]:
                    satellites[(system, f[i])] = int(f[i + 3]) if f[i + 3] else None


def read(path):
    epochs = Epochs()
    with open(path, encoding='ascii', errors='ignore', newline='') as log:
        for line in log:
            parsed = parse(line.strip())
            if parsed:
                epochs.sentence(*parsed)
    epochs.close()
    frame = pd.DataFrame(epochs.rows)
    day = datetime.timedelta(days=1)
    tod = frame.pop('tod')
    seconds = tod.map(lambda t: t.hour * 3600 + t.minute * 60 + t.second + t.microsecond / 1e6)
    # Midnights: a time of day that falls by more than 12 hours starts the next day.
    days = (seconds.diff() < -43200).cumsum()
    frame['Time_s'] = seconds + days * 86400
    start = datetime.datetime.combine(epochs.date or datetime.date(1970, 1, 1), datetime.time())
    frame['Time'] = [(start + day * int(d) + datetime.timedelta(seconds=s)).strftime('%Y-%m-%d %H:%M:%S.%f')[:-4]
                     for d, s in zip(days, seconds)]
    frame['HDOP'] = frame['GSA_HDOP'].fillna(frame.get('HDOP'))
    order = ['Time', 'Altitude', 'Latitude', 'Longitude', 'Speed', 'Lat_Error', 'Lon_Error', 'Alt_Error',
             'RTK_Status', 'Time_s', 'Satellites', 'HDOP', 'PDOP', 'VDOP', 'Correction_Age', 'Station', 'CN0_Used',
             'InView_GPS', 'InView_GLONASS', 'InView_Galileo', 'InView_BeiDou', 'InView_QZSS', 'InView_NavIC']
    return frame[[c for c in order if c in frame and frame[c].notna().any()]]


if __name__ == '__main__':
    started = time.perf_counter()
    frame = read(sys.argv[1])
    seconds = time.perf_counter() - started
    print(frame.head(3).to_string())
    print(f'rows {len(frame)} columns {len(frame.columns)}')
    print(f'seconds {seconds:.2f}')
