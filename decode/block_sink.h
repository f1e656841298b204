#pragma once

#include <cstddef>

namespace zendrel {

// Where the bytes of an input go, in order and in blocks: `take` is called with `context` and
// each block, which stays valid only for the call.
struct BlockSink {
    void (*take)(void* context, const unsigned char* data, std::size_t size);
    void* context;
};

// A sink that calls `receiver(data, size)` for each block; `receiver` must outlive the sink.
template <typename Receiver>
BlockSink blockSinkOf(Receiver& receiver) {
    return BlockSink{[](void* context, const unsigned char* data, std::size_t size) {
                         (*static_cast<Receiver*>(context))(data, size);
                     },
                     &receiver};
}

}  // namespace zendrel
