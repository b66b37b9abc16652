#pragma once
// The self-test group of MD5Sum, 3 cases: the published digests of the empty
// input, of "The quick brown fox jumps over the lazy dog", and of that
// sentence with a full stop fed in two pieces.
namespace sarnik {

void post_test_md5();

}  // namespace sarnik
