/*
 * Lets a synchronous caller run a coroutine to its end. The inputs are gathered into one object,
 * the coroutine is spawned on a private io_context, two threads drive it, and the calling thread
 * blocks until the completion handler has stored a result. Leftover work then gets a bounded time
 * to finish before that result is returned.
 */
#include "kestrova/goruntuleyici/sina_komutu.hpp"

#include <future>
#include <thread>
#include <vector>

#include "cekirdek/tel/calisma_sonu.hpp"

#include "kestrova/goruntuleyici/baglan_yolu.hpp"
#include "kestrova/goruntuleyici/sina_istemci.hpp"

namespace kestrova {

namespace {
// Upper limit for draining the io_context after the result is already known.
constexpr std::chrono::seconds KAPANIS_SURESI{3};
}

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
  std::promise<void> bitti;
  // Capturing locals by reference holds because the function waits on bitti below; sonuc is
  // assigned before set_value, so the waiting thread reads a finished value.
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
    bitti.set_value();
  });
  std::vector<std::thread> isciler;
  for (int i = 0; i < 2; ++i) isciler.emplace_back([&io] { io.run(); });
  bitti.get_future().wait();
  // Oturumun kapanan akışlarının okuyucuları ve ucun bekleyen işlemleri bu io_context'e döner:
  // io ancak onlar bitince (ya da süre dolunca) durur.
  is_tutucu.reset();
  (void)kalan_isleri_bekle(io, isciler, KAPANIS_SURESI);
  if (!sonuc) return basarisiz(Hata("sınama istemcisi bitmedi"));
  return *sonuc;
}

}  // namespace kestrova
