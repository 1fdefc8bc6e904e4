#!/usr/bin/env bash
# The one list of Debian packages Stratavo needs to build, run and test.
# Installs only what is missing; safe to run again.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git clang-format lld
  # the test builds' compiler and its sanitizer runtimes (the release build uses GCC)
  clang libclang-rt-14-dev
  # the sanitizers' symbolizer (/usr/bin/llvm-symbolizer-14, which clang's runtime starts to name
  # the files and lines of a report's frames; clang itself does not bring it)
  llvm-14
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3
  # core runtime
  uuid-dev liblog4cplus-dev zlib1g-dev libpng-dev libjpeg-dev libomp-dev
  # feature data, coordinate systems, geometry
  libsqlite3-dev sqlite3 libgdal-dev gdal-bin libproj-dev proj-bin proj-data libgeos-dev
  rapidjson-dev
  # ODBC data sources (unixODBC with the SQLite ODBC driver)
  unixodbc unixodbc-dev libsqliteodbc
  # graphics (headless OpenGL through EGL on Mesa)
  libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri libepoxy-dev
  # image files of the graphics layer (Qt image readers and their plug-ins)
  qtbase5-dev qt5-image-formats-plugins
  # lrelease: the English string catalogues of the navigation component, built at build time
  qttools5-dev-tools
  # fonts of the texts drawn over the 3D view (gizmo labels and tooltips)
  fonts-dejavu-core
  # mesh processing: atlas information files (serialization); the simplifier benchmark's peer
  libboost-serialization-dev libmeshoptimizer-dev
  # peers the tests compare against
  libsquish-dev imagemagick libsqlite3-mod-spatialite libxml2-utils libqt5sql5-sqlite python3-shapely
  xmlstarlet
  # cube-map DDS files for the sky cube-map dialog's tests (nvassemble -cube)
  libnvtt-bin
  # throw-away PostGIS server of the feature-database tests (scripts/with-postgis.sh)
  postgresql postgresql-15-postgis-3
  # throw-away MariaDB server of the server-connection tests (scripts/with-mariadb.sh)
  mariadb-server mariadb-client
  # certificate of the throw-away TLS server of the versioning tests
  openssl
  # locale sources: the number-parsing tests make a decimal-comma locale (de_DE.UTF-8)
  locales
  # reference vector and quaternion maths of the navigation tests
  libeigen3-dev
  # LandXML files of the city-data layer
  libxml2-dev
  # imported 3D models (FBX, OBJ, 3DS, DAE, DXF); assimp-utils is the tests' peer
  libassimp-dev assimp-utils
  # video export (FFmpeg); ffprobe and ffmpeg are the tests' peers
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
  # the script engine and its debugger; the form loader of script forms
  qtscript5-dev libqt5scripttools5 qttools5-dev
  # the XML layer (schemas, templates); HTML balloons and charts of the 3D view
  libxerces-c-dev libqt5webkit5-dev
  # the program's widget style sits on the Plastique style plug-in (Fusion when it is missing)
  qt5-style-plugin-plastique
  # reference camera matrices of the view's tests
  libglm-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
