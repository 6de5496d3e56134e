#pragma once
// Storage for fetched rows of variable length.
//
// Rows are packed into chunks that double from 64 KiB to 4 MiB (huge pages
// where the system offers them), so fetching costs no allocation per row.
// Chunks and the row index come from a process-wide pool that keeps up to
// kPoolLimit bytes of released memory: a dataset reopened (a detail following
// its master, a refresh) writes into memory already mapped instead of
// page-faulting fresh memory in and unmapping it again at close, which on a
// large fetch costs more than the fetch itself.
#include <cstddef>
#include <vector>

namespace ds {

namespace rowpool {
constexpr size_t kMinBlock = size_t(64) << 10;
constexpr size_t kPoolLimit = size_t(32) << 20;
// size: a power of two >= kMinBlock.
void* acquire(size_t size);
void release(void* p, size_t size);
size_t pooledBytes();  // released memory kept for reuse
}  // namespace rowpool

// std::vector allocator over the pool for large arrays (small ones use malloc).
template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) {}
  static size_t blockFor(size_t bytes) {
    size_t s = rowpool::kMinBlock;
    while (s < bytes) s *= 2;
    return s;
  }
  T* allocate(size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < rowpool::kMinBlock) return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(rowpool::acquire(blockFor(bytes)));
  }
  void deallocate(T* p, size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < rowpool::kMinBlock) return ::operator delete(p);
    rowpool::release(p, blockFor(bytes));
  }
  friend bool operator==(const PoolAllocator&, const PoolAllocator&) { return true; }
};

class RowStore {
public:
  RowStore() = default;
  ~RowStore() { clear(); }
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;

  unsigned char* append(size_t len);  // slot for a new row of len bytes
  // A row whose length is known once it is written: room for maxLen bytes,
  // then commit(len) with the bytes used (before any other append).
  unsigned char* reserve(size_t maxLen);
  void commit(size_t len);
  void appendEmpty();                 // a row without bytes (row(i) is null)
  const unsigned char* row(size_t i) const { return m_index[i]; }
  size_t size() const { return m_index.size(); }
  void clear();

private:
  struct Chunk {
    unsigned char* p;
    size_t size;
  };
  std::vector<Chunk> m_chunks;
  size_t m_used = 0;
  std::vector<unsigned char*, PoolAllocator<unsigned char*>> m_index;
};

}  // namespace ds
