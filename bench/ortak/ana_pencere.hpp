// Ölçümlerin ana penceresi: gerçek program (`kestrova`, pencere kipi) kendi geçici klasörleriyle
// (ev, yerel veri, makine kökü, boru klasörü …) verilen X ekranında. Pencerenin görünmesi (bir
// pencere yöneticisinin çerçevesinde de) beklenir.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/ortak/program_ortak.hpp"
#include "tests/ortak/test_ortak.hpp"

typedef struct _XDisplay Display;

namespace kestrova::olcum {

struct AnaPencere {
  test::GeciciDizin dizin;
  std::unique_ptr<test::CalisanProgram> program;
  std::uint64_t pencere = 0;
};

// Programın ortamı: klasörler `kok` altında (kurulur), makinenin ayarları (sunucu, örnek kip,
// XDG klasörleri, yükseltme kimlikleri) silinir; `ornek` verilirse KESTROVA_ORNEK o olur.
std::vector<std::string> ana_pencere_ortami(const std::filesystem::path& kok, const std::string& ekran,
                                            const std::string& ornek = {});

// Programı `argumanlar`la (ör. {"--sunucu-yok", "--sentetik", "--port", "0"}) başlatır ve penceresini
// en çok 60 s bekler; `ek_ortam` ortama eklenir. Pencere görünmezse false.
bool ana_pencereyi_ac(AnaPencere& a, Display* d, const std::string& ekran, const std::vector<std::string>& argumanlar,
                      const std::vector<std::string>& ek_ortam = {}, const std::string& ornek = {});

}  // namespace kestrova::olcum
