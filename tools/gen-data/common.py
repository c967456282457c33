"""What every table generator here shares: failing loudly and reading the CSV snapshot."""

import csv
import os
import sys


def fail(message):
    sys.exit("gen-data: " + message)


def check(condition, message):
    if not condition:
        fail(message)


def read_csv(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        fail("missing " + path)
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))
