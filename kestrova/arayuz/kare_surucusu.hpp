// Kare sürücüsü: pencere katmanının olay döngüsünün pencere sisteminden bağımsız yarısı. Ne zaman
// kare yapılacağına karar verir, girdiyi kuyruktan arayüz takımına (ImGui) verir, bir karenin
// düzeni oturana dek gösterilmeyen geçişler yapar ve yalnız görünen pencerede çizer.
//
// Kurallar:
// - Kare isteğe bağlıdır: girdi, karenin kendi istediği süre (`sonraki_kare`), başka iş
//   parçacıklarının yenileme istekleri ve pencere olayları (görünme, boyut) bir kare ister. Bir kare
//   beklerken gelen istekler ona katılır; yeni kare eklemez.
// - Görünen pencerede kareler kare saatine bağlıdır: iki çizim arası en az bir dönemdir (ekranın
//   yenileme hızı, bilinmiyorsa 60/s); "hemen" istekleri de, canlandırmalar da bu hızı geçmez.
//   Yalnız kullanıcının sonucunu beklediği girdi (tuş, metin, fare düğmesi) saati beklemez: onun
//   karesi hemen çizilir ve saat o kareden yeniden başlar (yazılan harf bir sonraki yuvayı beklemez).
// - Gizli ya da küçültülmüş pencerede hiçbir şey çizilmez ve takas edilmez; uyanınca uygulamanın
//   `gizliyken` kancası bir arayüz karesi içinde çalışır. Görünür olunca ilk çizilen kare tazedir.
// - Bir kare bir ya da birkaç geçiştir (her biri ImGui'nin bir NewFrame…EndFrame'i): kuyrukta girdi
//   kaldıkça, girdiden sonra bir kez daha (eylemlerin sonucu görünsün) ve pencerelerin düzeni
//   oturmadıkça (ölçülmek için gizli ilk kare, kendiliğinden boyutlanan pencerenin içerik boyu,
//   kaydırma çubuğunun gelip gitmesi) gösterilmeden yeniden geçilir; yalnız sonuncusu çizilir.
//   Kullanıcının gördüğü ilk kare pencerenin son boyutu ve yeridir.
// - Açık bir açılır pencerenin (menü, seçim listesi) dışına basış onu kapatır ve hedefine de gider
//   (masaüstü menüleri gibi); menüyü açan öğeye basış yalnız menüyü kapatır.
//
// Başlık ImGui ve pencere sistemi içermez; gerçekleme ImGui'nin iç durumunu okur. Sürücü tek iş
// parçacığında çalışır; `YenilemeIstekleri` her iş parçacığından kullanılabilir.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "kestrova/arayuz/girdi_kuyrugu.hpp"
#include "kestrova/arayuz/pencere.hpp"

namespace kestrova {

using KareSaati = std::chrono::steady_clock;

// Başka iş parçacıklarından gelen yenileme istekleri: en erken istenen zaman ve döngüyü
// uyandıran tek bir olay (yolda bir uyandırma varken yenisi gönderilmez).
class YenilemeIstekleri {
 public:
  explicit YenilemeIstekleri(std::function<void()> uyandir) : uyandir_(std::move(uyandir)) {}
  // Herhangi bir iş parçacığından; kapandıktan sonra düşer.
  void iste(KareSaati::time_point zaman);
  // Döngü uyandırmayı aldı: bundan sonraki istekler yeniden uyandırır.
  void uyandirma_alindi() { uyandirma_yolda_.store(false); }
  std::optional<KareSaati::time_point> en_erken() const;
  // Zamanı gelmiş isteği karşılar (daha ilerisi için olan yerinde kalır).
  void karsila(KareSaati::time_point simdi);
  void kapat();

 private:
  std::function<void()> uyandir_;
  std::mutex kilit_;
  bool acik_ = true;
  std::atomic<std::int64_t> en_erken_{INT64_MAX};  // KareSaati'nin sayımı
  std::atomic<bool> uyandirma_yolda_{false};
};

// Ne zaman kare yapılacağı (saf: zaman hep bağımsız değişkendir).
class KareZamanlayicisi {
 public:
  explicit KareZamanlayicisi(std::chrono::nanoseconds donem) : donem_(donem) {}
  std::chrono::nanoseconds donem() const { return donem_; }
  void donem_ayarla(std::chrono::nanoseconds d) { donem_ = d; }
  // Karenin ya da pencere olaylarının isteği (en erkeni geçerlidir).
  void iste(KareSaati::time_point zaman) {
    if (!istek_ || zaman < *istek_) istek_ = zaman;
  }
  // Bir geçiş başlıyor: karenin kendi isteği yeniden verilir.
  void gecis_basladi() { istek_.reset(); }
  // Sonraki karenin zamanı: kendi ve dış isteklerin en erkeni; görünürken son çizimden bir dönem
  // sonradan, gizliyken son gizli geçişten bir dönem sonradan erken değil. İstek yoksa yok.
  std::optional<KareSaati::time_point> sonraki(std::optional<KareSaati::time_point> dis, bool gorunur) const;
  // Bir kare çizildi (kare saatinin yuvası ilerler; uzun bir boşluktan sonra yeniden başlar).
  void cizildi(KareSaati::time_point simdi);
  void gizli_gecis_yapildi(KareSaati::time_point simdi) { son_gizli_ = simdi; }

 private:
  std::chrono::nanoseconds donem_;
  std::optional<KareSaati::time_point> istek_;
  std::optional<KareSaati::time_point> son_yuva_;
  std::optional<KareSaati::time_point> son_gizli_;
};

// Pencere sisteminin yarısı.
class KareArkaUcu {
 public:
  virtual ~KareArkaUcu() = default;
  virtual KareSaati::time_point simdi() = 0;
  // Olayları `son`a dek (yoksa süresiz) bekler; en az bir olay ya da uyandırma gelince ya da süre
  // dolunca döner. Girdiler kuyruğa, pencere olayları arka ucun durumuna ve kare isteği olarak
  // zamanlayıcıya gider.
  virtual void olaylari_bekle(std::optional<KareSaati::time_point> son) = 0;
  // Pencere gösteriliyor ve küçültülmemiş mi.
  virtual bool cizilebilir() = 0;
  // Bir geçişin başı: arayüz takımının ekran boyu, ölçek, çizicinin kare başı, pencerenin kare başı.
  virtual void gecis_basi() = 0;
  // Geçişin sonu (imleç biçimi vb.); pencere kapanmalı mı.
  virtual bool gecis_sonu() = 0;
  // Son geçişin çizimi: arayüz takımının çizim verisi hazırdır; çizer, ekran görüntüsünü yazar, takas eder.
  virtual void ciz() = 0;
};

struct DegistiriciKodlari {
  std::vector<int> ctrl, shift, alt, super;
  bool iceriyor(int kod) const;
};

struct KareSayilari {
  std::uint64_t kare = 0;         // biten kareler (çizilen ya da gizliyken yapılan)
  std::uint64_t gecis = 0;        // uygulamanın karesi ya da gizli kancası kaç kez çağrıldı
  std::uint64_t cizilen = 0;      // kaç kare çizilip takas edildi
  std::uint64_t gizli_gecis = 0;  // bunlardan kaçı gizliyken
};

class KareSurucusu {
 public:
  // Bir kare en çok bu kadar geçiştir; kalan girdi ve düzen sonraki kareye kalır.
  static constexpr int EN_COK_GECIS = 12;

  KareSurucusu(KareArkaUcu& arka, Pencere& pencere, PencereUygulamasi& uygulama, GirdiKuyrugu& kuyruk,
               KareZamanlayicisi& zamanlayici, YenilemeIstekleri& istekler, DegistiriciKodlari degistiriciler);
  // Pencere kapanana dek.
  void calistir();
  // Bir adım: zamanı gelmişse bir kare, değilse bekleme. Pencere kapandıysa false.
  bool adim();
  const KareSayilari& sayilar() const { return sayilar_; }

 private:
  bool kare_yap();
  bool gecis(bool gizli);
  bool disari_basisi_isle(KareGirdisi& g);
  void acanlari_kaydet();

  KareArkaUcu& arka_;
  Pencere& pencere_;
  PencereUygulamasi& uygulama_;
  GirdiKuyrugu& kuyruk_;
  KareZamanlayicisi& zamanlayici_;
  YenilemeIstekleri& istekler_;
  DegistiriciKodlari degistiriciler_;
  KareSayilari sayilar_;
  std::optional<KareSaati::time_point> son_gecis_;
  bool gizliydi_ = false;
  // Açık açılır pencerelerin (arayüz takımının kimliğiyle) onları bir tıklamayla açan öğe.
  std::map<unsigned, unsigned> acanlar_;
  std::optional<int> kapatilacak_duzey_;  // sonraki geçişin başında bu düzeye dek kapatılır
};

// ImGui'nin iç durumuna göre bu karede çizilen pencerelerin düzeni oturdu mu: ölçülmek için gizli
// bir pencere, kendiliğinden boyutlanma karesi, içerik boyu değişmiş kendiliğinden boyutlanan bir
// pencere ya da kaydırma çubuğu değişecek bir pencere yoksa. Bir karenin sonunda çağrılır.
bool duzen_oturdu();

}  // namespace kestrova
