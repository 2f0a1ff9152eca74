// Testlerde bayt dizileri: "07 AC 02" gibi onaltılık yazımdan baytlar ve geri; tohumdan üretilen
// sözde rastgele desen.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::test {

inline std::vector<std::uint8_t> hx(std::string_view s) {
  std::vector<std::uint8_t> v;
  int yarim = -1;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else continue;
    if (yarim < 0) {
      yarim = d;
    } else {
      v.push_back(static_cast<std::uint8_t>(yarim * 16 + d));
      yarim = -1;
    }
  }
  return v;
}

inline std::string hx_yaz(const std::vector<std::uint8_t>& v) {
  static const char* h = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) s.push_back(' ');
    s.push_back(h[v[i] >> 4]);
    s.push_back(h[v[i] & 15]);
  }
  return s;
}

inline std::vector<std::uint8_t> ekle(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// n baytlık sözde rastgele desen (minstd_rand, verilen tohumla); aynı tohum aynı baytları verir.
inline std::vector<std::uint8_t> desen(std::size_t n, std::uint32_t tohum = 1) {
  std::vector<std::uint8_t> v(n);
  std::minstd_rand r(tohum);
  for (auto& b : v) b = static_cast<std::uint8_t>(r());
  return v;
}

}  // namespace kestrova::test
