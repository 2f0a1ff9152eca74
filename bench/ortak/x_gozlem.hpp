// Ekran ölçümünün X gözlemcileri: görüntüleyici ekranında resim alanına düşen çizimleri sayan ve
// belirli noktalarda bir rengin görünmesini bekleyen gözlemci; host ekranına renk lekesi boyayan
// boyayıcı. İkisi de yalnız X11 konuşur, her görüntüleyiciyle (bizimki, vncviewer) aynı çalışır.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::olcum {

struct XAlan {
  int x = 0, y = 0, w = 0, h = 0;
  bool bos() const { return w <= 0 || h <= 0; }
};

// Bir noktada beklenen renk (0xRRGGBB).
struct RenkHedefi {
  int x = 0, y = 0;
  std::uint32_t renk = 0;
};

using GozlemAni = std::chrono::steady_clock::time_point;

class EkranGozlemcisi {
 public:
  // Ekrana bağlanır ve kök pencerenin hasarını izlemeye başlar; bağlanamazsa boş.
  static std::unique_ptr<EkranGozlemcisi> ac(const std::string& ekran);
  virtual ~EkranGozlemcisi() = default;

  // Sayılan çizimler yalnız bu alanla kesişenlerdir (araç çubuğu, başlık dışarıda kalsın).
  virtual void resim_alani(XAlan a) = 0;
  // Resim alanına düşen çizim patlamalarının sayısı (birbirine 2 ms'den yakın hasarlar tek sayılır).
  virtual std::uint64_t guncelleme_sayisi() const = 0;
  // Resim alanına gelen karelerin sayısı: önceki hasardan en az `kKareArasi` sonra gelen bir hasar
  // yeni bir kare başlatır (bir kareyi birkaç dikdörtgenle çizen görüntüleyici tek sayılır).
  static constexpr std::chrono::milliseconds kKareArasi{8};
  virtual std::uint64_t kare_sayisi() const = 0;
  // Hedefleri kurar: bundan sonra hepsi (her kanal en çok `tolerans` farkla) göründüğü ilk an
  // kaydedilir. `hedef_bekle` o ânı en çok `sure` bekler.
  virtual void hedef_kur(const std::vector<RenkHedefi>& hedefler, int tolerans) = 0;
  virtual std::optional<GozlemAni> hedef_bekle(std::chrono::milliseconds sure) = 0;
  std::optional<GozlemAni> bekle(const std::vector<RenkHedefi>& hedefler, int tolerans,
                                 std::chrono::milliseconds sure) {
    hedef_kur(hedefler, tolerans);
    return hedef_bekle(sure);
  }
  // Kök pencerenin resmi, 0x00RRGGBB, satır satır.
  virtual std::vector<std::uint32_t> kok_resmi(int& genislik, int& yukseklik) = 0;
};

class EkranBoyayici {
 public:
  static std::unique_ptr<EkranBoyayici> ac(const std::string& ekran);
  virtual ~EkranBoyayici() = default;
  // Kök pencereye düz bir dikdörtgen boyar ve sunucunun işlemesini bekler; sonra ânı verir.
  virtual GozlemAni doldur(XAlan a, std::uint32_t renk) = 0;
  // Kök pencerenin zeminini bu renk yapar (bütün ekran yeniden boyanır).
  virtual void zemin(std::uint32_t renk) = 0;
  // Kök pencerenin (x, y) noktasına w × h BGRA resmin (satır adımı w × 4) bir dikdörtgenini koyar
  // ve sunucunun işlemesini bekler.
  virtual void resim_koy(const std::uint8_t* bgra, int w, int h, XAlan alan) = 0;
  // `alan`ın içeriği tek bir X isteğiyle (sunucu tarafında kopya, bir terminalin kaydırması gibi)
  // sol üst köşesi (hx, hy) olan yere taşınır; `bgra` verilmişse ardından w × h resim (satır adımı
  // w × 4) (x, y)'ye konur (açılan satır). Sunucunun işlemesi beklenir.
  virtual void kaydir(XAlan alan, int hx, int hy, const std::uint8_t* bgra, int w, int h, int x, int y) = 0;
  // İmleci kök pencerede (x, y)'ye götürür.
  virtual void imleci_koy(int x, int y) = 0;
  virtual int genislik() const = 0;
  virtual int yukseklik() const = 0;
};

// Ekrandaki, _NET_WM_PID'i bu süreç olan üst düzey pencerelere WM_DELETE_WINDOW gönderir (kullanıcının
// kapatma düğmesi gibi); pencere bulunduysa true.
bool pencereyi_kapat(const std::string& ekran, long pid);

// Resimde rengin (her kanal ±tolerans) kapladığı alanı sınırlayan dikdörtgen; yoksa boş.
XAlan renk_alani(const std::vector<std::uint32_t>& resim, int genislik, int yukseklik, std::uint32_t renk,
                 int tolerans);
bool renk_yakin(std::uint32_t a, std::uint32_t b, int tolerans);

}  // namespace kestrova::olcum
