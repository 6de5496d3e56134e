#include <gtest/gtest.h>

#include <cstring>

#include "RowStore.h"

using namespace ds;

// Rows of every size, one larger than the largest chunk, keep their bytes; the
// pool keeps no more than its limit after a store larger than it is cleared.
TEST(lmdataset_RowStore, RowsKeepTheirBytesAndThePoolStaysBounded) {
  RowStore st;
  const size_t sizes[] = {0, 1, 3, 7, 1000, (size_t(5) << 20), 9};
  for (int round = 0; round < 2; ++round) {
    for (size_t k = 0; k < std::size(sizes); ++k) {
      unsigned char* p = st.append(sizes[k]);
      std::memset(p, int('a' + k), sizes[k]);
    }
    st.appendEmpty();
    for (int i = 0; i < 200000; ++i) std::memset(st.append(200), i & 0xFF, 200);  // ~40 MB
    ASSERT_EQ(st.size(), std::size(sizes) + 1 + 200000);
    for (size_t k = 0; k < std::size(sizes); ++k)
      for (size_t b : {size_t(0), sizes[k] / 2, sizes[k] - 1})
        if (sizes[k] > 0) ASSERT_EQ(st.row(k)[b], 'a' + k) << "row " << k;
    EXPECT_EQ(st.row(std::size(sizes)), nullptr);
    for (int i : {0, 4095, 199999}) EXPECT_EQ(st.row(std::size(sizes) + 1 + i)[199], i & 0xFF);
    st.clear();
    EXPECT_EQ(st.size(), 0u);
    EXPECT_LE(rowpool::pooledBytes(), rowpool::kPoolLimit);
    EXPECT_GT(rowpool::pooledBytes(), 0u);
  }
}

// A row written into reserved room takes only the bytes it commits; room that
// the chunk cannot give starts a new chunk without moving earlier rows.
TEST(lmdataset_RowStore, ReservedRowsTakeOnlyWhatTheyCommit) {
  RowStore st;
  const auto lengthOf = [](int i) { return size_t(1 + i % 37); };
  for (int i = 0; i < 20000; ++i) {  // ~400 KB: several chunks
    unsigned char* p = st.reserve(1500);
    std::memset(p, i & 0xFF, lengthOf(i));
    st.commit(lengthOf(i));
  }
  ASSERT_EQ(st.size(), 20000u);
  EXPECT_EQ(st.row(1) - st.row(0), 4);  // 1 byte, rounded to 4; not the 1500 reserved
  for (int i = 0; i < 20000; ++i) {
    ASSERT_EQ(st.row(i)[0], i & 0xFF) << "row " << i;
    ASSERT_EQ(st.row(i)[lengthOf(i) - 1], i & 0xFF) << "row " << i;
  }
}
