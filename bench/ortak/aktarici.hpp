// Ölçümlerin geri döngü aktarıcıları: görüntüleyici aktarıcıya bağlanır, aktarıcı baytları
// hosta ve geri taşır ve iki yönü ayrı sayar. Sayılan, UDP datagramlarının ya da TCP akışının
// yüküdür (IP, UDP ve TCP başlıkları dışında). Aktarıcının kendi işlemcisi ölçülen süreçlerin
// dışındadır.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace kestrova::olcum {

struct AktarimSayaci {
  std::atomic<std::uint64_t> hosttan{0};  // host → görüntüleyici
  std::atomic<std::uint64_t> hosta{0};    // görüntüleyici → host
  // Hostun gönderdiği paketler: UDP'de datagramlar, TCP'de hostun aktarıcıya yolladığı bütün
  // kesimler (yalnız onay taşıyanlar da; çekirdeğin TCP_INFO sayacından, bir sonraki veriyle okunur).
  std::atomic<std::uint64_t> hosttan_paket{0};
};

// Başlıklarla bayt için paket başına başlık: IPv4 + UDP, IPv4 + TCP (zaman damgası seçeneğiyle).
inline constexpr std::uint64_t kUdpBasligi = 20 + 8;
inline constexpr std::uint64_t kTcpBasligi = 20 + 20 + 12;

// 127.0.0.1'de bir UDP kapısı; gelen datagramları 127.0.0.1:hedef'e iletir, yanıtları son
// görüntüleyici adresine döndürür (tek görüntüleyici; yenisi gelince ona geçer).
class UdpAktarici {
 public:
  explicit UdpAktarici(int hedef_kapi);
  ~UdpAktarici();
  UdpAktarici(const UdpAktarici&) = delete;
  UdpAktarici& operator=(const UdpAktarici&) = delete;
  bool hazir() const { return kapi_ > 0; }
  int kapi() const { return kapi_; }
  const AktarimSayaci& sayac() const { return sayac_; }

 private:
  void calis();
  int dinleyen_ = -1, host_ = -1, uyandirma_ = -1;
  int kapi_ = -1;
  AktarimSayaci sayac_;
  std::jthread is_;
};

// 127.0.0.1'de bir TCP kapısı; her bağlantıyı 127.0.0.1:hedef'e ekler.
class TcpAktarici {
 public:
  explicit TcpAktarici(int hedef_kapi);
  ~TcpAktarici();
  TcpAktarici(const TcpAktarici&) = delete;
  TcpAktarici& operator=(const TcpAktarici&) = delete;
  bool hazir() const { return kapi_ > 0; }
  int kapi() const { return kapi_; }
  const AktarimSayaci& sayac() const { return sayac_; }

 private:
  void calis();
  int dinleyen_ = -1, uyandirma_ = -1;
  int hedef_ = -1;
  int kapi_ = -1;
  AktarimSayaci sayac_;
  std::jthread is_;
};

}  // namespace kestrova::olcum
