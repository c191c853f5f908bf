#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks, with nothing but the
# installed toolbox folder on Octave's path, that help and a call work.
# Usage: install_test.sh <build dir> <folder of help_test.m> <toolbox folder name>
set -euo pipefail
build=$1 tests=$2 folder=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch" >/dev/null
toolbox=$scratch/$folder
ls "$toolbox"
octave-cli --no-gui --norc --quiet --eval "
  addpath('$tests'); addpath('$toolbox');
  help_test('$toolbox');
  R = Ostrand(1, 3, 1:7, ones(1, 7), 3);
  assert(isequal(R, [4 4 3]), 'installed Ostrand gave %s', mat2str(R));
  R = Velloric(3, 2, 5, 1:7, [2 1 4 3 6 5 8], 0);
  assert(isequal(R(3,:), ones(1, 5)), 'installed Velloric counted %s', mat2str(R(3,:)));
  assert(all(abs(R(1,:) - 6/sqrt(84)) < 1e-6), 'installed Velloric gave %s', mat2str(R(1,:)));
  disp('installed toolbox works');"
