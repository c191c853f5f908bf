"""Builds correlograms._engines, the pybind11 binding over the C++ engines,
with the project's own CMake (python/CMakeLists.txt), so that the module is
compiled from the same source list with the same flags as the plug-ins:
-ffp-contract=off and never -ffast-math, each per-instruction-set kernel file
with its own -m options only.

pip builds a local folder in place (pip 21.3 and later), so the repository is
found from this file. CORRELOGRAM_SOURCE_DIR names it otherwise, and
CORRELOGRAM_BUILD_BASE moves setuptools' build folder (and CMake's, inside
it) out of the tree. CORRELOGRAM_BUILD_JOBS sets the compile jobs.

The version is the repository's VERSION file, the one CMake's project()
reads, so that the package, the plug-ins and the Octave package never
disagree; pyproject.toml declares it dynamic for that reason.
"""

import os
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent


def repository_root():
    named = os.environ.get("CORRELOGRAM_SOURCE_DIR")
    root = Path(named) if named else HERE.parent
    if (root / "python" / "CMakeLists.txt").is_file() and (root / "VERSION").is_file():
        return root.resolve()
    sys.exit(
        f"correlograms: the repository's CMake project was not found in {root}. "
        "Build from a checkout of the repository (pip install --no-build-isolation "
        "./python from its root) or set CORRELOGRAM_SOURCE_DIR to the checkout."
    )


def project_version():
    return (repository_root() / "VERSION").read_text().splitlines()[0].strip()


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class BuildWithCMake(build_ext):
    """Configures the repository with CMake and builds the module's target
    only, straight into the folder setuptools packs."""

    def build_extension(self, ext):
        import pybind11

        root = repository_root()
        output = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        work = Path(self.build_temp).resolve() / "cmake"
        work.mkdir(parents=True, exist_ok=True)
        configure = [
            "cmake", "-S", str(root), "-B", str(work),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DCORRELOGRAM_BUILD_PYTHON=ON",
            "-DCORRELOGRAM_BUILD_PLUGINS=OFF",
            "-DCORRELOGRAM_BUILD_TESTS=OFF",
            "-DCORRELOGRAM_BUILD_BENCH=OFF",
            f"-DCORRELOGRAM_PYTHON_OUTPUT={output}",
            f"-Dpybind11_DIR={pybind11.get_cmake_dir()}",
            f"-DPYTHON_EXECUTABLE={sys.executable}",
        ]
        jobs = os.environ.get("CORRELOGRAM_BUILD_JOBS", str(min(4, os.cpu_count() or 1)))
        build = ["cmake", "--build", str(work), "--target", "correlograms_engines",
                 "-j", jobs]
        subprocess.run(configure, check=True)
        subprocess.run(build, check=True)


options = {}
if os.environ.get("CORRELOGRAM_BUILD_BASE"):
    options["build"] = {"build_base": os.environ["CORRELOGRAM_BUILD_BASE"]}

setup(
    version=project_version(),
    package_dir={"": "src"},
    packages=["correlograms"],
    package_data={"correlograms": ["py.typed", "*.pyi"]},
    ext_modules=[CMakeExtension("correlograms._engines")],
    cmdclass={"build_ext": BuildWithCMake},
    options=options,
)
