// The compiled half of the Python module: a thin layer over the C++ interface that hands the
// Python half plain values (a status, the system's error number, the format, the 256 counts and
// the records), with the interpreter's lock released while bytes are read and counted.

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "zendrel/tally.h"

namespace py = pybind11;

namespace {

py::tuple countsOf(const zendrel::Tally& tally) {
    py::tuple counts(tally.counts.size());
    for (std::size_t symbol = 0; symbol < tally.counts.size(); ++symbol) {
        counts[symbol] = py::int_(tally.counts[symbol]);
    }
    return counts;
}

const char* statusName(zendrel::Status status) {
    switch (status) {
        case zendrel::Status::Ok:
            return "ok";
        case zendrel::Status::CannotOpen:
            return "cannot_open";
        case zendrel::Status::ReadError:
            return "read_error";
        case zendrel::Status::Damaged:
            return "damaged";
        case zendrel::Status::NoMemory:
            return "no_memory";
        case zendrel::Status::CannotCreate:
            return "cannot_create";
        case zendrel::Status::WriteError:
            return "write_error";
        case zendrel::Status::Malformed:
            break;
    }
    return "malformed";
}

// (status, errno, format, counts, records, line): what a call did, and the tally it gave.
py::tuple outcomeOf(const zendrel::Result& result, const zendrel::Tally& tally) {
    return py::make_tuple(statusName(result.status), result.error,
                          zendrel::formatName(result.format), countsOf(tally), tally.records,
                          result.line);
}

zendrel::Tally tallyOf(const py::sequence& counts, std::uint64_t records) {
    if (counts.size() != zendrel::Tally{}.counts.size()) {
        throw py::value_error("a tally has 256 counts");
    }
    zendrel::Tally tally;
    for (std::size_t symbol = 0; symbol < tally.counts.size(); ++symbol) {
        tally.counts[symbol] = counts[symbol].cast<std::uint64_t>();
    }
    tally.records = records;
    return tally;
}

// A contiguous view of any object with the buffer protocol, bytes of any item size.
struct Bytes {
    py::buffer_info info;
    const void* data;
    std::size_t size;
};

Bytes bytesOf(const py::buffer& buffer) {
    py::buffer_info info = buffer.request();
    // Strides equal to the item sizes of the shape, innermost first, make a contiguous buffer.
    py::ssize_t expected = info.itemsize;
    for (py::ssize_t axis = info.ndim - 1; axis >= 0; --axis) {
        if (info.shape[axis] > 1 && info.strides[axis] != expected) {
            throw py::buffer_error("zendrel reads contiguous buffers only");
        }
        expected *= info.shape[axis];
    }
    const void* data = info.ptr;
    const auto size = static_cast<std::size_t>(info.size * info.itemsize);
    return Bytes{std::move(info), data, size};
}

py::tuple tallyFile(const py::bytes& path) {
    const std::string name = path;
    zendrel::Tally tally;
    zendrel::Result result{};
    {
        py::gil_scoped_release release;
        result = zendrel::tallyFile(name.c_str(), tally);
    }
    return outcomeOf(result, tally);
}

py::tuple tallyBytes(const py::buffer& data) {
    const Bytes bytes = bytesOf(data);
    zendrel::Tally tally;
    zendrel::Result result{};
    {
        py::gil_scoped_release release;
        result = zendrel::tallyBytes(bytes.data, bytes.size, tally);
    }
    return outcomeOf(result, tally);
}

py::tuple readTallyset(const py::bytes& path) {
    const std::string name = path;
    zendrel::Tally tally;
    zendrel::Result result{};
    {
        py::gil_scoped_release release;
        result = zendrel::readTallysetFile(name.c_str(), tally);
    }
    return outcomeOf(result, tally);
}

py::tuple writeTallyset(const py::bytes& path, const py::sequence& counts, std::uint64_t records) {
    const std::string name = path;
    const zendrel::Tally tally = tallyOf(counts, records);
    zendrel::Result result{};
    {
        py::gil_scoped_release release;
        result = zendrel::writeTallysetFile(name.c_str(), tally);
    }
    return outcomeOf(result, tally);
}

// One input's scanner. A lock keeps two threads that feed the same scanner from racing; the
// interpreter's lock is released while a piece is scanned.
class Scanner {
  public:
    Scanner() : scanner_(zendrel::newScanner()) {
        if (scanner_ == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~Scanner() {
        zendrel::deleteScanner(scanner_);
    }
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    void update(const py::buffer& data) {
        const Bytes bytes = bytesOf(data);
        py::gil_scoped_release release;
        const std::lock_guard<std::mutex> hold(lock_);
        zendrel::feedScanner(*scanner_, bytes.data, bytes.size);
    }

    py::tuple tally() {
        zendrel::Tally tally;
        {
            py::gil_scoped_release release;
            const std::lock_guard<std::mutex> hold(lock_);
            tally = zendrel::scannerTally(*scanner_);
        }
        return py::make_tuple(countsOf(tally), tally.records);
    }

  private:
    zendrel::Scanner* scanner_;
    std::mutex lock_;
};

}  // namespace

PYBIND11_MODULE(_zendrel, module) {
    module.doc() = "The compiled part of zendrel; use the zendrel package instead.";
    module.def("version", &zendrel::version, "The library's version.");
    module.def("tally_file", &tallyFile, py::arg("path"),
               "(status, errno, format, counts, records, line) of the file at a path.");
    module.def("tally_bytes", &tallyBytes, py::arg("data"),
               "(status, errno, format, counts, records, line) of bytes taken as a file.");
    module.def("read_tallyset", &readTallyset, py::arg("path"),
               "(status, errno, format, counts, records, line) of a tallyset file.");
    module.def("write_tallyset", &writeTallyset, py::arg("path"), py::arg("counts"),
               py::arg("records"), "(status, errno, format, counts, records, line) of a write.");
    py::class_<Scanner>(module, "Scanner", "A scanner of one input's bytes, fed in pieces.")
        .def(py::init<>())
        .def("update", &Scanner::update, py::arg("data"), "Scans the bytes that follow.")
        .def("tally", &Scanner::tally, "(counts, records) of the bytes so far.");
}
