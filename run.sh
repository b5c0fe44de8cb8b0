#!/usr/bin/env bash
# Installs what is missing, builds, assembles build/program/ and starts the system on the demo data folder.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh
if [ -x build/program/impuesto_predial ]; then
  exec build/program/impuesto_predial "${1:-DEMO26}"
fi
echo "Compilación terminada: el programa aún no tiene pantalla de inicio; se construyó el motor de tablas y sus pruebas (./test.sh)."
