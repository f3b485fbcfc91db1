"""Builds the Tcl extension with the project's CMake build and puts it, with
the Python sources, into a platform wheel. Metadata is in pyproject.toml.

    pip install --no-build-isolation --no-index .

The CMake build goes to build-pip/cmake; tests and benchmarks stay off.
"""

import os
import re
import shutil
import subprocess

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py
from wheel.bdist_wheel import bdist_wheel

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD_BASE = "build-pip"


def project_version():
    """The version of project() in CMakeLists.txt, the package's one version."""
    with open(os.path.join(HERE, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"project\(\s*phomat\s+VERSION\s+([0-9][0-9.]*)", f.read())
    if not found:
        raise RuntimeError("CMakeLists.txt has no project(phomat VERSION ...)")
    return found.group(1)


class BuildWithCMake(build_py):
    """Copies the Python sources, then the CMake-staged package over them:
    its _version.py, its native library and tcl/ (libphomat.so,
    pkgIndex.tcl)."""

    def run(self):
        super().run()
        cmake_dir = os.path.join(HERE, BUILD_BASE, "cmake")
        subprocess.check_call([
            "cmake", "-S", HERE, "-B", cmake_dir, "-DCMAKE_BUILD_TYPE=Release",
            "-DPHOMAT_BENCH=OFF", "-DBUILD_TESTING=OFF"])
        jobs = str(min(8, os.cpu_count() or 1))
        subprocess.check_call(["cmake", "--build", cmake_dir, "--target", "phomat_python",
                               "--parallel", jobs])
        staged = os.path.join(cmake_dir, "python", "phomat")
        target = os.path.join(self.build_lib, "phomat")
        for name in ("_version.py", "libphomat_python.so"):
            shutil.copy2(os.path.join(staged, name), target)
        tcl = os.path.join(target, "tcl")
        os.makedirs(tcl, exist_ok=True)
        for name in ("libphomat.so", "pkgIndex.tcl"):
            shutil.copy2(os.path.join(staged, "tcl", name), tcl)


class PlatformWheel(bdist_wheel):
    """The wheel holds native libraries that need no particular Python ABI
    (the package loads its own with ctypes)."""

    def finalize_options(self):
        super().finalize_options()
        self.root_is_pure = False

    def get_tag(self):
        _, _, platform = super().get_tag()
        return "py3", "none", platform


class BinaryDistribution(Distribution):
    def has_ext_modules(self):
        return True


os.makedirs(os.path.join(HERE, BUILD_BASE), exist_ok=True)
setup(
    version=project_version(),
    packages=["phomat"],
    package_dir={"": "python"},
    package_data={"phomat": ["py.typed"]},
    license_files=["LICENSE"],
    include_package_data=False,
    cmdclass={"build_py": BuildWithCMake, "bdist_wheel": PlatformWheel},
    distclass=BinaryDistribution,
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
    zip_safe=False,
)
