// Onay masası: gelen bir bağlantıyı bilgisayardaki kullanıcının onaylamasını bekleyen istekler.
//
// Hostun bağlantı kodu bir istek koyar ve yanıtını bekler; masa isteği onay gösterenlere (yerel
// kanaldaki tepsiler, hostu kendi sürecinde çalıştıran pencere) olay yayınıyla duyurur; yanıt
// kimlikle gelir. Onay gösteren yokken istek hemen yanıtsız kalır. Yanıtı bekleyen vazgeçince
// (yanıt nesnesini bırakınca) istek geri çekilir ve geri çekilme de duyurulur.
//
// Masa hostun durumuyla paylaşılır (paylaşılan gösterici); bütün işlevler her iş parçacığından
// çağrılabilir. Bekleyenler ve yayın ayrı kilitlerin ardındadır, hiçbir işlev ikisini birden tutmaz.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "cekirdek/tel/yayin.hpp"

namespace kestrova {

// Geri çekilen isteğin olayındaki numara.
inline constexpr std::uint32_t ONAY_IPTALI = 4294967295u;
// Onay olaylarının yayınında geride kalan bir alıcı için tutulan olay sayısı.
inline constexpr std::size_t ONAY_YAYINI_ODASI = 8;

// Yayındaki bir olay: yeni istek (kimlik, soranın adı, numarası) ya da geri çekilme (ad boş,
// numara ONAY_IPTALI).
struct OnayOlayi {
  std::uint64_t kimlik = 0;
  std::string ad;
  std::uint32_t numara = 0;
  bool operator==(const OnayOlayi&) const = default;
};

// Bir isteğin tek atımlık yanıtı (iç durum).
struct OnayTekAtisi;

// Bekleyenin ucu. Yanıt gelince ya da istek yanıtsız kalınca `sonucta` işlevi bir kez çağrılır
// (yanıt önceden geldiyse hemen): izin (true), ret (false) ya da yanıtsız (yok). Uç, yanıttan önce
// bırakılırsa istek geri çekilir.
class OnayYaniti {
 public:
  OnayYaniti(OnayYaniti&& o) noexcept;
  OnayYaniti& operator=(OnayYaniti&& o) noexcept;
  OnayYaniti(const OnayYaniti&) = delete;
  OnayYaniti& operator=(const OnayYaniti&) = delete;
  ~OnayYaniti();

  void sonucta(std::function<void(std::optional<bool>)> f);
  // İsteğin kimliği; masaya hiç girmediyse (onay gösteren yoktu) 0.
  std::uint64_t kimlik() const { return kimlik_; }

 private:
  friend class OnayMasasi;
  OnayYaniti() = default;
  void birak();
  std::weak_ptr<class OnayMasasi> masa_;
  std::uint64_t kimlik_ = 0;
  std::shared_ptr<OnayTekAtisi> atis_;
};

class OnayMasasi : public std::enable_shared_from_this<OnayMasasi> {
 public:
  // Bağlı onay gösterenlerin sayısı (tepsi istemcileri ve hostu kendi sürecinde çalıştıran pencere).
  void gosteren_ekle() { tepsi_sayisi_.fetch_add(1); }
  void gosteren_cikar() { tepsi_sayisi_.fetch_sub(1); }
  std::uint32_t gosteren_sayisi() const { return tepsi_sayisi_.load(); }

  // Yeni istek. Onay gösteren yoksa hiçbir şey saklanmaz, kimlik alınmaz, olay gönderilmez ve yanıt
  // hemen yanıtsızdır. Masa paylaşılan bir gösterici olmalıdır.
  OnayYaniti onay_iste(std::string ad, std::uint32_t numara);
  // Bekleyen isteğin yanıtı; bekleyen olmayan kimlik yok sayılır. Yanıtlanan istek geri çekilmez.
  void onay_yanitla(std::uint64_t kimlik, bool izin);
  // Yayına yeni bir alıcı (yayın ilk abonelikte kurulur); yalnız bundan sonraki olayları görür.
  std::shared_ptr<Yayin<OnayOlayi>::Alici> onay_olaylarina_abone_ol();

 private:
  friend class OnayYaniti;
  void geri_cek(std::uint64_t kimlik);
  void yayinla(const OnayOlayi& olay);

  std::mutex yayin_kilidi_;
  std::shared_ptr<Yayin<OnayOlayi>> yayin_;
  std::atomic<std::uint64_t> sonraki_kimlik_{0};
  std::mutex bekleyen_kilidi_;
  std::unordered_map<std::uint64_t, std::shared_ptr<OnayTekAtisi>> bekleyenler_;
  std::atomic<std::uint32_t> tepsi_sayisi_{0};
};

}  // namespace kestrova
