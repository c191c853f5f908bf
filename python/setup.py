"""Builds correlograms._engines: the pybind11 binding over the C++ engines.

The engine sources are the repository's own (common/, scaled/, classic/,
pairs/ beside this folder) and are compiled here with the flags the CMake
build gives them: -ffp-contract=off and never -ffast-math, so that products
and sums stay separately rounded and the results have the bits of the Octave
plug-ins; and each per-instruction-set kernel file with its own -m options
only, so that the module runs on any x86-64 CPU and picks its kernels at run
time. The sources and their per-file options are read from the
CMakeLists.txt of common/, scaled/, classic/ and pairs/, so the two builds
cannot drift apart.

pip builds a local folder in place (pip 21.3 and later), so the repository is
found from this file. CORRELOGRAM_SOURCE_DIR names it otherwise, and
CORRELOGRAM_BUILD_BASE moves setuptools' build folder out of the tree.
"""

import os
import re
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pybind11
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent

# The engine libraries of the CMake build, whose source lists and per-file
# options are read from their CMakeLists.txt, so that both builds compile the
# same files the same way.
ENGINE_LIBRARIES = {
    "common": "correlogram_common",
    "scaled": "correlogram_scaled",
    "classic": "correlogram_classic",
    "pairs": "correlogram_pairs",
}

INCLUDE_FOLDERS = ["common", "scaled", "classic", "pairs"]

# As CMake's Release build: the flags after Python's own, so they win.
COMMON_FLAGS = [
    "-std=c++17",
    "-O3",
    "-DNDEBUG",
    "-ffp-contract=off",
    "-fno-fast-math",
    "-fvisibility=hidden",
    "-pthread",
]


def repository_root():
    named = os.environ.get("CORRELOGRAM_SOURCE_DIR")
    candidates = [Path(named)] if named else [HERE.parent]
    for root in candidates:
        if all((root / folder / "CMakeLists.txt").is_file() for folder in ENGINE_LIBRARIES):
            return root.resolve()
    sys.exit(
        "correlograms: the C++ engine sources (common/, scaled/, classic/, "
        f"pairs/) were not found in {candidates[0]}. Build from a checkout of "
        "the repository (pip install --no-build-isolation ./python from its "
        "root) or set CORRELOGRAM_SOURCE_DIR to the checkout."
    )


ROOT = repository_root()


def engine_sources():
    """{source path relative to the root: its extra compile options}, from
    each library's add_library(... STATIC ...) and set_source_files_properties
    (... COMPILE_OPTIONS "...") in its CMakeLists.txt."""
    sources = {}
    for folder, library in ENGINE_LIBRARIES.items():
        text = (ROOT / folder / "CMakeLists.txt").read_text()
        listed = re.search(r"add_library\(\s*" + library + r"\s+STATIC\s+([^)]*)\)", text)
        if listed is None:
            sys.exit(f"correlograms: no add_library({library} STATIC ...) in {folder}/CMakeLists.txt")
        options = {
            name: value.split(";")
            for name, value in re.findall(
                r'set_source_files_properties\(\s*(\S+)\s+PROPERTIES\s+COMPILE_OPTIONS\s+"([^"]*)"',
                text)
        }
        for name in listed.group(1).split():
            if name.endswith(".cpp"):
                sources[f"{folder}/{name}"] = options.get(name, [])
    return sources


ENGINE_SOURCES = engine_sources()


class BuildEngines(build_ext):
    """Compiles the binding and the engine sources, each with its own flags,
    several at a time, and links them into the module."""

    def build_extension(self, ext):
        if self.compiler.compiler_type != "unix":
            raise RuntimeError("correlograms builds with GCC or Clang only")
        flags = {str(HERE / source): COMMON_FLAGS for source in ext.sources}
        flags.update({str(ROOT / source): COMMON_FLAGS + extra
                      for source, extra in ENGINE_SOURCES.items()})
        include_dirs = ext.include_dirs + [str(ROOT / f) for f in INCLUDE_FOLDERS]

        def compile_one(source):
            return self.compiler.compile(
                [source], output_dir=self.build_temp, include_dirs=include_dirs,
                extra_postargs=flags[source])[0]

        jobs = int(os.environ.get("CORRELOGRAM_BUILD_JOBS", min(4, os.cpu_count() or 1)))
        with ThreadPoolExecutor(max_workers=max(jobs, 1)) as pool:
            objects = list(pool.map(compile_one, flags))

        output = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(output), exist_ok=True)
        self.compiler.link_shared_object(
            objects, output, extra_postargs=["-pthread", "-s"], target_lang="c++")


options = {}
if os.environ.get("CORRELOGRAM_BUILD_BASE"):
    options["build"] = {"build_base": os.environ["CORRELOGRAM_BUILD_BASE"]}

setup(
    package_dir={"": "src"},
    packages=["correlograms"],
    ext_modules=[
        # The engine sources are outside this folder, so setuptools is not
        # told of them; BuildEngines adds them.
        Extension(
            "correlograms._engines",
            sources=["ext/EnginesModule.cpp", "ext/ChannelRows.cpp"],
            include_dirs=[pybind11.get_include(), str(HERE / "ext")],
            language="c++",
        )
    ],
    cmdclass={"build_ext": BuildEngines},
    options=options,
)
