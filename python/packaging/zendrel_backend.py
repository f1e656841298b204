"""The build backend of the Python module (PEP 517), kept in the tree so that `pip install .`
needs nothing from an index: it configures the project with CMake for the interpreter that
runs it, builds the module's target and packs python/zendrel/ from the build into a wheel.

What the build needs is the C++ build's own (CMake 3.25, g++ 12 or clang, the decoding
libraries' -dev packages) and, from Debian, pybind11-dev and the interpreter's headers
(python3-dev for /usr/bin/python3). CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs.
"""

import base64
import hashlib
import io
import os
import re
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NAME = "zendrel"
SUMMARY = "Counts every byte value in the sequences of FASTA files, plain or compressed"


def _version():
    """The version as the top CMakeLists.txt says it, the one place it lives."""
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as cmake:
        found = re.search(r"project\(\s*zendrel\s+VERSION\s+([0-9.]+)", cmake.read())
    if not found:
        raise RuntimeError("no project(zendrel VERSION ...) in CMakeLists.txt")
    return found.group(1)


def _tag():
    """The wheel's tag for the running interpreter: python, ABI and platform."""
    interpreter = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{interpreter}-{interpreter}-{platform}"


def _metadata():
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {_version()}\n"
            f"Summary: {SUMMARY}\nRequires-Python: >=3.8\n")


def _build_module(build_dir):
    """Builds the module for this interpreter; the folder that holds the package."""
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
    subprocess.run(["cmake", "-S", SOURCE, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                    "-DBUILD_TESTING=OFF", "-DZENDREL_PYTHON=ON",
                    f"-DZENDREL_PYTHON_EXECUTABLE={sys.executable}"],
                   check=True, stdout=sys.stderr)
    subprocess.run(["cmake", "--build", build_dir, "--target", "zendrel_python", "-j", jobs],
                   check=True, stdout=sys.stderr)
    return os.path.join(build_dir, "python", NAME)


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    info = f"{NAME}-{_version()}.dist-info"
    os.makedirs(os.path.join(metadata_directory, info), exist_ok=True)
    with open(os.path.join(metadata_directory, info, "METADATA"), "w", encoding="utf-8") as out:
        out.write(_metadata())
    return info


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    version = _version()
    tag = _tag()
    wheel_name = f"{NAME}-{version}-{tag}.whl"
    info = f"{NAME}-{version}.dist-info"
    with tempfile.TemporaryDirectory(prefix="zendrel-wheel-") as build_dir:
        package = _build_module(build_dir)
        files = {}
        for entry in sorted(os.listdir(package)):
            if entry == "__pycache__":
                continue
            with open(os.path.join(package, entry), "rb") as source:
                files[f"{NAME}/{entry}"] = source.read()
        files[f"{info}/METADATA"] = _metadata().encode()
        files[f"{info}/WHEEL"] = (f"Wheel-Version: 1.0\nGenerator: zendrel_backend\n"
                                  f"Root-Is-Purelib: false\nTag: {tag}\n").encode()
        with open(os.path.join(SOURCE, "README.md"), "rb") as readme:
            files[f"{info}/README.md"] = readme.read()
        record = [_record_line(name, data) for name, data in files.items()]
        record.append(f"{info}/RECORD,,")
        files[f"{info}/RECORD"] = ("\n".join(record) + "\n").encode()
        path = os.path.join(wheel_directory, wheel_name)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as wheel:
            for name, data in files.items():
                entry = zipfile.ZipInfo(name, date_time=(2014, 5, 20, 0, 0, 0))
                entry.external_attr = (0o755 if name.endswith(".so") else 0o644) << 16
                entry.compress_type = zipfile.ZIP_DEFLATED
                wheel.writestr(entry, data)
    return wheel_name


def _source_files():
    """The files git tracks; in a tree that is no checkout (a release tarball), every file but
    those of builds and hidden folders."""
    listed = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    if listed.returncode == 0:
        return [name for name in listed.stdout.decode().split("\0") if name]
    files = []
    for folder, folders, names in os.walk(SOURCE):
        folders[:] = [f for f in folders if not f.startswith((".", "build"))]
        files += [os.path.relpath(os.path.join(folder, name), SOURCE) for name in names]
    return sorted(files)


def build_sdist(sdist_directory, config_settings=None):
    """A source archive of the tree, for `pip download` and the like."""
    version = _version()
    base = f"{NAME}-{version}"
    listed = _source_files()
    path = os.path.join(sdist_directory, f"{base}.tar.gz")
    with tarfile.open(path, "w:gz") as archive:
        for name in filter(None, listed):
            archive.add(os.path.join(SOURCE, name), arcname=f"{base}/{name}", recursive=False)
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        data = _metadata().encode()
        info.size = len(data)
        archive.addfile(info, io.BytesIO(data))
    return os.path.basename(path)
