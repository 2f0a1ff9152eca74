/*
 * Draws repeatable test pictures as BGRA pixels in memory and runs a private Xvfb for the
 * measurements. The desktop, text page and video frames are built from clipped rectangles or
 * direct pixel writes, with random choices taken from fixed or given seeds, so the same arguments
 * give the same pixels on each run. The Xvfb part learns its display number through a pipe,
 * exports it as DISPLAY for this process, and ends the server when the object goes away.
 */
#include "bench/ortak/ekran_icerigi.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

namespace kestrova::olcum {

namespace {
// Clips the rectangle to the picture before writing, so negative or oversized coordinates are
// allowed. The colour is 0xRRGGBB while memory holds B, G, R, A: 0x3A6EA5 is stored as A5 6E 3A
// FF.
void dikdortgen(Kare& k, std::int64_t x0, std::int64_t y0, std::int64_t w, std::int64_t h,
                std::uint32_t renk) {
  for (std::int64_t y = std::max<std::int64_t>(0, y0); y < std::min<std::int64_t>(k.yukseklik, y0 + h); ++y) {
    for (std::int64_t x = std::max<std::int64_t>(0, x0); x < std::min<std::int64_t>(k.genislik, x0 + w); ++x) {
      auto* p = &k.veri[(std::size_t(y) * k.genislik + std::size_t(x)) * 4];
      p[0] = renk & 0xFF;
      p[1] = (renk >> 8) & 0xFF;
      p[2] = (renk >> 16) & 0xFF;
      p[3] = 255;
    }
  }
}

// Satır satır "yazı": rastgele genişlikte koyu harf blokları.
void yazi(Kare& k, std::int64_t x0, std::int64_t y0, std::int64_t w, std::int64_t h, std::uint32_t tohum) {
  // The letter widths and dark pixels come from this one sequence, so the same seed and size
  // redraw the same text wherever it is placed.
  std::mt19937 r(tohum);
  for (std::int64_t y = y0 + 6; y + 12 < y0 + h; y += 18) {
    // Letters are 5 to 9 pixels wide. The bound x + 8 is the last column of the widest one, so a
    // letter never leaves the area on the right.
    for (std::int64_t x = x0 + 8; x + 8 < x0 + w;) {
      const int harf = 5 + int(r() % 5);
      if (r() % 7 == 0) {
        x += 8;
        continue;
      }
      for (int j = 0; j < 12; ++j) {
        for (int i = 0; i < harf; ++i) {
          if ((r() & 3) == 0) dikdortgen(k, x + i, y + j, 1, 1, 0x202020);
        }
      }
      x += harf + 2;
    }
  }
}
}  // namespace

std::vector<Kare> masaustu_kareleri(std::uint32_t w, std::uint32_t h, int adet) {
  Kare zemin;
  zemin.genislik = w;
  zemin.yukseklik = h;
  zemin.veri.resize(std::size_t(w) * h * 4);
  dikdortgen(zemin, 0, 0, w, h, 0x3A6EA5);
  dikdortgen(zemin, 40, 40, w / 2, h - 120, 0xF4F4F4);
  yazi(zemin, 40, 40, w / 2, h - 120, 1);
  dikdortgen(zemin, 0, h - 40, w, 40, 0x1E1E1E);
  std::vector<Kare> kareler;
  kareler.reserve(static_cast<std::size_t>(adet));
  Kare pencere = zemin;  // yalnız boyut için
  for (int n = 0; n < adet; ++n) {
    Kare k = zemin;
    // The window moves 12 pixels right and 4 down per frame, then wraps. With a width of 1920 the
    // modulus is 1280, so frame 90 (200 + 1080) starts again at x = 0.
    const std::int64_t x = (200 + 12 * n) % std::max<std::int64_t>(1, w - 640);
    const std::int64_t y = (100 + 4 * n) % std::max<std::int64_t>(1, h - 520);
    dikdortgen(k, x, y, 640, 480, 0xFFFFFF);
    dikdortgen(k, x, y, 640, 28, 0x2B579A);
    // The seed stays 2 in each frame, so the text travels with the window instead of changing,
    // which gives an encoder real motion to find.
    yazi(k, x, y + 28, 640, 452, 2);
    kareler.push_back(std::move(k));
  }
  return kareler;
}

// The line step must be greater than zero, since the row loop advances by it. Steps of 6 or less
// leave the page white, because glyph rows run from 3 to satir - 4.
Kare yazi_sayfasi(std::uint32_t w, std::uint32_t h, std::uint32_t satir, std::uint32_t tohum) {
  Kare k;
  k.genislik = w;
  k.yukseklik = h;
  k.veri.resize(std::size_t(w) * h * 4);
  dikdortgen(k, 0, 0, w, h, 0xFFFFFF);
  std::mt19937 r(tohum);
  // Her satır: 10 piksellik hücrelerde harfler (bazıları boşluk), satır sonu rastgele.
  for (std::uint32_t y0 = 0; y0 + satir <= h; y0 += satir) {
    const std::uint32_t son = 80 + r() % (w > 80 ? w - 80 : 1);
    for (std::uint32_t x = 4; x + 10 <= std::min(son, w); x += 10) {
      if (r() % 6 == 0) continue;
      const std::uint32_t harf = r();
      for (std::uint32_t j = 3; j + 3 < satir; ++j) {
        for (std::uint32_t i = 1; i < 9; ++i) {
          // One random number holds the whole glyph. The shift is at most 28, so the two bits
          // tested always lie inside the 32, and about a quarter of the cells turn dark.
          if (((harf >> ((i + j * 3) % 29)) & 3) == 0) dikdortgen(k, x + i, y0 + j, 1, 1, 0x1A1A1A);
        }
      }
    }
  }
  return k;
}

Kare video_karesi(std::uint32_t w, std::uint32_t h, int n) {
  Kare k;
  k.genislik = w;
  k.yukseklik = h;
  k.veri.resize(std::size_t(w) * h * 4);
  // Seeding from n makes a frame reproducible by its number while neighbouring frames get
  // different noise.
  std::mt19937 r(static_cast<std::uint32_t>(n) * 7919u + 1);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &k.veri[(std::size_t(y) * w + x) * 4];
      const std::uint32_t g = r() & 7;
      // The gradient slides 3 pixels per frame. The extra 90 in the divisor keeps the quotient at
      // 254 or less up to frame 30, before noise of 0 to 7 is added.
      p[0] = static_cast<std::uint8_t>((x + 3 * n) * 255 / (w + 90) + g);
      p[1] = static_cast<std::uint8_t>((y + 2 * n) * 255 / (h + 60) + g);
      p[2] = static_cast<std::uint8_t>(((x + y) / 4 + 5 * n) & 0xFF);
      p[3] = 255;
    }
  }
  return k;
}

XvfbOlcum::XvfbOlcum(unsigned genislik, unsigned yukseklik) {
  int boru[2];
  if (pipe2(boru, O_CLOEXEC) != 0) return;
  const std::string boyut = std::to_string(genislik) + "x" + std::to_string(yukseklik) + "x24";
  pid_ = fork();
  if (pid_ == 0) {
    dup2(boru[1], 3);
    const int bos = open("/dev/null", O_RDWR);
    if (bos >= 0) {
      dup2(bos, 1);
      dup2(bos, 2);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", boyut.c_str(), "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must drop its write end, otherwise read would never report end of file when Xvfb
  // exits without writing a number.
  close(boru[1]);
  std::string okunan;
  for (int i = 0; i < 60 && okunan.find('\n') == std::string::npos; ++i) {
    pollfd p{boru[0], POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char t[32];
    const ssize_t n = read(boru[0], t, sizeof t);
    if (n <= 0) break;
    okunan.append(t, static_cast<std::size_t>(n));
  }
  close(boru[0]);
  const auto satir = okunan.substr(0, okunan.find('\n'));
  // Without a number hazir() stays false, but pid_ is kept so that the destructor can still end
  // the child.
  if (satir.empty()) return;
  ekran_ = ":" + satir;
  setenv("DISPLAY", ekran_.c_str(), 1);
}

XvfbOlcum::~XvfbOlcum() {
  if (pid_ <= 0) return;
  // Xvfb beklemeye girerken gelen SIGTERM'i kaçırabilir: bitene dek her 200 ms'de yinelenir,
  // 10 s sonra SIGKILL.
  for (int tur = 0;; ++tur) {
    kill(pid_, tur < 50 ? SIGTERM : SIGKILL);
    int d = 0;
    pid_t r = 0;
    for (int i = 0; i < 10 && (r = waitpid(pid_, &d, WNOHANG)) == 0; ++i) usleep(20000);
    // A result of -1 also ends the loop, since then there is no child left to wait for.
    if (r != 0) return;
  }
}

}  // namespace kestrova::olcum
