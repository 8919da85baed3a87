#include "support/Sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "common/TempDir.h"

namespace tallyra::support {
namespace {

struct TVector {
  std::string Message;
  const char* Digest;
};

// FIPS 180-2 appendix B (one block, two blocks, a million "a"), the empty
// message, and the lengths around the padding's block boundary (55 bytes
// still fit one block, 56 need two), digests from GNU coreutils' sha256sum.
TEST(Sha256Test, KnownDigests) {
  const TVector vectors[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
      {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
  };
  for (const TVector& v : vectors) {
    SCOPED_TRACE(v.Message.size());
    EXPECT_EQ(Sha256Hex(v.Message), v.Digest);
    // The same bytes in pieces of every size up to two blocks.
    for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 127u}) {
      TSha256 sha;
      for (std::size_t at = 0; at < v.Message.size(); at += piece) sha.Update(std::string_view(v.Message).substr(at, piece));
      EXPECT_EQ(DigestHex(sha.Finish()), v.Digest) << "pieces of " << piece;
    }
  }
}

TEST(Sha256Test, FileDigestIsTheDigestOfItsBytes) {
  testing::TempDir dir;
  // Longer than one read of the file, with every byte value.
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7 % 256);
  const std::string path = dir.Write("data.bin", bytes);
  EXPECT_EQ(FileSha256Hex(path), Sha256Hex(bytes));
  EXPECT_EQ(FileSha256Hex(dir.File("abc")), std::nullopt);
  dir.Write("abc", "abc");
  EXPECT_EQ(FileSha256Hex(dir.File("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace tallyra::support
