/*
 * Hands out byte slots for rows from growing chunks, and recycles released blocks through a pool
 * shared by the whole process. A row is written by reserve, filling the slot, then commit, which
 * records its address in m_index. Chunks do not move, so recorded addresses hold until clear. The
 * mutex covers the pool, not a RowStore.
 */
#include "RowStore.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace ds {

namespace rowpool {

namespace {

constexpr size_t kHuge = size_t(2) << 20;

struct Pool {
  std::mutex lock;
  std::map<size_t, std::vector<void*>> free;  // by block size
  size_t bytes = 0;
};

Pool& pool() {
  static Pool* p = new Pool;  // never destroyed: datasets may outlive static destruction
  return *p;
}

}  // namespace

void* acquire(size_t size) {
  {
    Pool& pl = pool();
    std::lock_guard<std::mutex> g(pl.lock);
    // Blocks are found by exact size, so release must get the size that was passed to acquire.
    auto it = pl.free.find(size);
    if (it != pl.free.end() && !it->second.empty()) {
      void* p = it->second.back();
      it->second.pop_back();
      pl.bytes -= size;
      return p;
    }
  }
  void* p = nullptr;
  if (size >= kHuge) {
    // aligned_alloc wants a size that is a multiple of the alignment; powers of two from 2 MiB up
    // are.
    p = std::aligned_alloc(kHuge, size);
#ifdef MADV_HUGEPAGE
    if (p) madvise(p, size, MADV_HUGEPAGE);
#endif
  } else {
    p = std::malloc(size);
  }
  if (!p) throw std::bad_alloc();
  return p;
}

void release(void* p, size_t size) {
  if (!p) return;
  {
    Pool& pl = pool();
    std::lock_guard<std::mutex> g(pl.lock);
    if (pl.bytes + size <= kPoolLimit) {
      pl.free[size].push_back(p);
      pl.bytes += size;
      return;
    }
  }
  std::free(p);
}

size_t pooledBytes() {
  Pool& pl = pool();
  std::lock_guard<std::mutex> g(pl.lock);
  return pl.bytes;
}

}  // namespace rowpool

unsigned char* RowStore::reserve(size_t maxLen) {
  constexpr size_t kMaxChunk = size_t(4) << 20;
  if (m_chunks.empty() || m_used + maxLen > m_chunks.back().size) {
    size_t size = m_chunks.empty() ? rowpool::kMinBlock : std::min(m_chunks.back().size * 2, kMaxChunk);
    while (size < maxLen) size *= 2;
    // Makes room first, so that push_back cannot throw after acquire and leak the block.
    m_chunks.reserve(m_chunks.size() + 1);
    m_chunks.push_back({static_cast<unsigned char*>(rowpool::acquire(size)), size});
    m_used = 0;
  }
  return m_chunks.back().p + m_used;
}

void RowStore::commit(size_t len) {
  m_index.push_back(m_chunks.back().p + m_used);
  // Rounds up to 4: 13 bytes take 16. Chunk sizes are multiples of 4 too, so a len within the
  // reserved room keeps m_used inside the chunk.
  m_used += (len + 3) & ~size_t(3);
}

unsigned char* RowStore::append(size_t len) {
  unsigned char* slot = reserve(len);
  commit(len);
  return slot;
}

void RowStore::appendEmpty() { m_index.push_back(nullptr); }

void RowStore::clear() {
  for (const Chunk& c : m_chunks) rowpool::release(c.p, c.size);
  m_chunks.clear();
  m_used = 0;
  m_index.clear();
  m_index.shrink_to_fit();
}

}  // namespace ds
