#!/usr/bin/env bash
# Installs what building, testing and running the tools need on a fresh
# Debian machine (run as root): compiler, CMake, Ninja, GoogleTest, Google
# Benchmark, SQLite (benchmark comparison) and the archivers the tools run.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  g++ cmake ninja-build libgtest-dev libbenchmark-dev libsqlite3-dev \
  zip unzip arj arc tmux python3
