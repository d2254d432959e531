#!/usr/bin/env bash
# Writes the runnable case into DIR: this directory's files, the mesh, surface
# mesh and run files of examples/pic-charging, and its boundary file with the
# plate (the box-wall faces on y = -0.6 m with |x|, |z| <= 0.2 m) made
# boundary 3.
# usage: assemble.sh DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
box=$here/../pic-charging
dir=$1
mkdir -p "$dir"
cp "$box"/durava.pts "$box"/durava.elmt "$box"/nodes.dat "$box"/mesh.dat "$box"/globalSim.dat "$box"/timeSteps.dat \
   "$box"/environments.dat "$box"/environmentsP.dat "$dir"/
cp "$here"/durava.call "$here"/materials_defined.dat "$here"/elements_materials.dat "$dir"/
awk 'NR == FNR { x[$1] = $3; y[$1] = $4; z[$1] = $5; next }
  function plate(n) { return y[n] < -0.599 && x[n] > -0.201 && x[n] < 0.201 && z[n] > -0.201 && z[n] < 0.201 }
  $2 == 2 && plate($6) && plate($7) && plate($8) { $2 = 3 }
  { print }' "$box"/durava.pts "$box"/durava.bnd >"$dir"/durava.bnd
