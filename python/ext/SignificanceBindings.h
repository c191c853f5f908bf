#pragma once

#include <pybind11/pybind11.h>

// The module's significance functions (runner/Significance.h): the whole
// run, its pieces for a cluster, and per-trial sums.
void BindSignificance(pybind11::module_& module);
