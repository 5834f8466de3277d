#!/usr/bin/env python3
"""Lists the tests of a build tree that have no time-out and fails if there is one.

    check_test_timeouts.py CTEST BUILD_DIR
"""
import json
import subprocess
import sys

ctest, build = sys.argv[1], sys.argv[2]
listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, check=True, capture_output=True, text=True)
tests = json.loads(listing.stdout)["tests"]
missing = [t["name"] for t in tests
           if not any(p["name"] == "TIMEOUT" and float(p["value"]) > 0 for p in t.get("properties", []))]
for name in missing:
    print(f"no time-out: {name}")
if not tests:
    print("no test listed")
sys.exit(1 if missing or not tests else 0)
