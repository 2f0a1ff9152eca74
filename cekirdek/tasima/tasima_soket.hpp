// QUIC ucunun toplu UDP G/Ç'si: platform dosyası (tasima_soket_linux.cpp) gerçekler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>
#include <thread>

#include <asio/ip/udp.hpp>

namespace kestrova::ic {

struct AlimYuvasi {
  std::uint8_t* tampon = nullptr;
  std::size_t kapasite = 0;
  std::size_t boy = 0;                 // doldurulan
  asio::ip::udp::endpoint kaynak;
  std::size_t parca_boyu = 0;          // GRO ile birleştirilmişse parça boyu, yoksa 0
};

struct GonderimOgesi {
  const std::uint8_t* veri = nullptr;
  std::size_t boy = 0;
  const asio::ip::udp::endpoint* hedef = nullptr;
  std::size_t parca_boyu = 0;  // >0: veri bu boyda parçalara bölünerek gider (GSO)
};

// Soketi bloklamayan kipe alır, tamponlarını büyütür; destekleniyorsa GRO'yu açar.
// Dönüş: GSO kullanılabilir mi.
struct TopluYetenek {
  bool gso = false;
  bool gro = false;
};
TopluYetenek toplu_hazirla(asio::ip::udp::socket& soket);

// Bekleyen paketleri yuvalara alır; dolan yuva sayısını döndürür (0: bekleyen yok).
std::size_t toplu_al(asio::ip::udp::socket& soket, std::span<AlimYuvasi> yuvalar, std::error_code& hata);

// Ögeleri sırayla gönderir; tamamen gönderilen öge sayısını döndürür (soket doluysa daha az).
std::size_t toplu_gonder(asio::ip::udp::socket& soket, std::span<const GonderimOgesi> ogeler,
                         std::error_code& hata);

// Karşı bu bilgisayardaysa (geri döngü adresi ya da makinenin kendi adreslerinden biri: paket
// hiç kabloya çıkmadan çekirdekte teslim edilir) o yolun MTU'su, çekirdeğin yol tablosundan;
// yoksa ya da öğrenilemezse 0. Böyle bir yolun MTU'su kesin bilinir: yoklama gerekmez.
std::size_t yerel_yol_mtu(const asio::ip::udp::endpoint& karsi);

// Bir iş parçacığının harcadığı işlemci süresi (ns).
std::int64_t is_parcacigi_suresi(std::thread& t);

// Devralınamayan bir soket tutamağını kapatır.
void tutamak_kapat(asio::ip::udp::socket::native_handle_type tutamak);

}  // namespace kestrova::ic
