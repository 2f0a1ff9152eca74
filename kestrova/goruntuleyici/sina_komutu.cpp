#include "kestrova/goruntuleyici/sina_komutu.hpp"

#include <thread>

#include "kestrova/goruntuleyici/baglan_yolu.hpp"
#include "kestrova/goruntuleyici/sina_istemci.hpp"

namespace kestrova {

Bos sina_komutu(const std::string& hedef, const std::string& sifre, const std::string& cikti,
                const std::vector<std::string>& sozcukler) {
  SinaGirdisi g;
  g.hedef = hedef;
  g.sifre = sifre;
  g.cikti_yolu = cikti;
  g.sozcukler = sozcukler;
  g.sunucu = sunucu_adresi_bul(sozcukler);
  g.hedefe_ulas = varsayilan_hedefe_ulas();
  g.bilet_al = varsayilan_bilet_al();
  g.oturum = sina_oturum_islevi();

  asio::io_context io;
  auto is_tutucu = asio::make_work_guard(io);
  std::optional<Bos> sonuc;
  asio::co_spawn(io, betikli_sina(std::move(g)), [&](std::exception_ptr e, Bos r) {
    if (e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        sonuc = basarisiz(Hata(x.what()));
      } catch (...) {
        sonuc = basarisiz(Hata("sınama istemcisi beklenmedik biçimde bitti"));
      }
    } else {
      sonuc = std::move(r);
    }
    is_tutucu.reset();
    io.stop();
  });
  std::thread ikinci([&io] { io.run(); });
  io.run();
  io.stop();
  ikinci.join();
  if (!sonuc) return basarisiz(Hata("sınama istemcisi bitmedi"));
  return *sonuc;
}

}  // namespace kestrova
