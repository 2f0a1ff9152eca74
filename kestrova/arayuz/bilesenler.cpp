/*
 * Draws themed buttons, chips, icons and wrapped text with ImGui, anew in each frame. A button or
 * chip first submits an invisible ImGui item, reads its click and hover state, then paints fill,
 * border and text over the same rectangle. The button builders fill a DugmeBicimi and hand it to
 * dugme_ciz; the icon functions take shapes from the model and pass them to sekilleri_ciz. Text
 * goes either straight to the draw list, where renk_al fades the colour, or through ImGui text
 * items, which fade by themselves.
 */
#include "kestrova/arayuz/bilesenler.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace kestrova {

namespace {

// Returns where the visible part of a label ends: for "Sil##3" that is just after "Sil", and
// without a marker it is the terminator. If the label starts with "##" the result equals metin,
// which dugme_ciz takes as "no text to draw".
const char* gorunen_son(const char* metin) {
  const char* p = std::strstr(metin, "##");
  return p ? p : metin + std::strlen(metin);
}

// Devre dışı bir kapsamdaysa (BeginDisabled) ImGui'nin saydamlığı; doğrudan verilen renkler de
// aynı ölçüde soluklaşsın.
ImU32 renk_al(RenkRgba r) {
  const float a = ImGui::GetStyle().Alpha;
  // The draw list does not apply the style alpha to colours it is given, so it is multiplied in
  // here. Adding 0.5 rounds instead of truncating: 128 under an alpha of 0.6 is 76.8 and becomes
  // 77.
  if (a < 1.0f) r.a = static_cast<std::uint8_t>(r.a * a + 0.5f);
  return im_renk(r);
}

ImVec2 im(Nokta n) { return ImVec2(n.x, n.y); }

}  // namespace

TamPencere::TamPencere(const char* kimlik, float ic_kenar) {
  const ImGuiIO& io = ImGui::GetIO();
  // Position and size apply to the next window opened, so they must come before Begin. Setting
  // them in each frame keeps the window matched to a changing display size.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  // Begin reads padding and border size from the style, so both are pushed first. They stay pushed
  // until the destructor, whose pop count must match the pushes here.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ic_kenar, ic_kenar));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin(kimlik, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
}

TamPencere::~TamPencere() {
  // ImGui requires End for each Begin whatever Begin returned, which is why the constructor can
  // ignore its result.
  ImGui::End();
  ImGui::PopStyleVar(2);
}

// The whole label, including the part after "##", forms the item identity, so two buttons with the
// same text in one window need different suffixes or a PushID around them.
Tepki dugme_ciz(const Palet& p, const char* metin, const DugmeBicimi& b) {
  const char* son = gorunen_son(metin);
  const ImVec2 olcu = yazi_olcusu(b.yazi, metin, son);
  const ImVec2 dolgu_ic = ImGui::GetStyle().FramePadding;
  ImVec2 boyut = b.boyut;
  // Each axis is settled separately: a positive boyut wins, otherwise it is the text plus padding
  // on both sides, but not less than en_az. With text 40 wide, padding 8 and en_az.x 88, the text
  // asks for 56 and the button gets 88.
  if (boyut.x <= 0) boyut.x = std::max(b.en_az.x, olcu.x + dolgu_ic.x * 2);
  if (boyut.y <= 0) boyut.y = std::max(b.en_az.y, olcu.y + dolgu_ic.y * 2);

  if (!b.etkin) ImGui::BeginDisabled();
  // The cursor has to be read before the item is submitted, because InvisibleButton moves it on to
  // the next item's place.
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  Tepki t;
  t.tiklandi = ImGui::InvisibleButton(metin, boyut);
  // IsItemHovered reports false for a disabled item by default, so a disabled button keeps its
  // idle colours without a separate case below.
  t.ustunde = ImGui::IsItemHovered();
  // Holding the mouse down and dragging off the button keeps the item active; requiring hover as
  // well drops the pressed look there.
  const bool basili = ImGui::IsItemActive() && t.ustunde;
  const ImVec2 alt(ust.x + boyut.x, ust.y + boyut.y);
  ImDrawList* c = ImGui::GetWindowDrawList();

  if (!b.cercevesiz) {
    RenkRgba d;
    if (b.dolgu) {
      // With a dolgu given, hovering changes the fill only if ustunde_dolgu is given too, and
      // pressing does not alter it. The three state colours of the palette belong to the other
      // branch.
      d = (t.ustunde && b.ustunde_dolgu) ? *b.ustunde_dolgu : *b.dolgu;
    } else {
      d = basili ? p.vurgu_zemin : (t.ustunde ? p.yuzey_ust : p.yuzey);
    }
    c->AddRectFilled(ust, alt, renk_al(d), b.kose);
    if (b.kenarli) {
      const RenkRgba k = t.ustunde ? carp(p.vurgu, 0.6f) : p.kenar;
      c->AddRect(ust, alt, renk_al(k), b.kose, 0, 1.0f);
    }
  }
  if (son != metin) {
    const ImVec2 yer(ust.x + (boyut.x - olcu.x) * 0.5f, ust.y + (boyut.y - olcu.y) * 0.5f);
    c->AddText(b.yazi.font, b.yazi.boy, yer, renk_al(b.yazi_rengi), metin, son);
  }
  // Drawing must be finished before this call: EndDisabled restores the style alpha, and renk_al
  // would then return unfaded colours.
  if (!b.etkin) ImGui::EndDisabled();
  if (!b.etkin) t.tiklandi = false;
  return t;
}

Tepki kucuk_dugme(const Palet& p, const char* metin) {
  DugmeBicimi b;
  b.yazi = orantili_yazi(12.5f);
  b.yazi_rengi = p.yazi;
  b.dolgu = p.yuzey;
  b.kose = 7;
  b.en_az = ImVec2(0, 28);
  return dugme_ciz(p, metin, b);
}

Tepki dugme(const Palet& p, const char* metin, ImVec2 en_az) {
  DugmeBicimi b;
  b.yazi = orantili_yazi(13);
  b.yazi_rengi = p.yazi;
  b.dolgu = p.yuzey;
  b.kose = 8;
  // Callers can ask for a taller button, but a height below 36 is raised to 36.
  b.en_az = ImVec2(en_az.x, std::max(en_az.y, 36.0f));
  return dugme_ciz(p, metin, b);
}

Tepki birincil_dugme(const Palet& p, const char* metin, bool etkin) {
  DugmeBicimi b;
  b.yazi = orantili_yazi(13.5f);
  b.yazi_rengi = onaltilik(0xFFFFFF);
  b.dolgu = p.vurgu;
  b.kenarli = false;
  b.kose = 8;
  b.en_az = ImVec2(88, 36);
  b.etkin = etkin;
  return dugme_ciz(p, metin, b);
}

Tepki simge_dugmesi(const Palet& p, const char* kimlik, bool secili) {
  DugmeBicimi b;
  b.yazi = orantili_yazi(12);
  b.yazi_rengi = p.yazi;
  if (secili) {
    b.dolgu = p.yuzey;
  } else {
    // Kendi dolgusu ve kenarı yok: görünümün durum renkleri (üstündeyken yüzey ve vurgu kenarı).
    b.dolgu = RenkRgba{0, 0, 0, 0};
    b.ustunde_dolgu = p.yuzey_ust;
  }
  b.kose = 7;
  b.en_az = ImVec2(32, 28);
  // Each icon button passes the same fixed label to dugme_ciz, so the pushed kimlik is what keeps
  // their identities apart. The visible part of that label is three spaces, which leaves the face
  // empty for the icon.
  ImGui::PushID(kimlik);
  const Tepki t = dugme_ciz(p, "   ##simge", b);
  ImGui::PopID();
  return t;
}

Tepki yazi_dugmesi(RenkRgba renk, const char* metin) {
  DugmeBicimi b;
  b.yazi = orantili_yazi(12);
  b.yazi_rengi = renk;
  b.cercevesiz = true;
  b.kenarli = false;
  // Çerçevesiz düğmenin iç dolgusu yoktur: metin kadar yer tutar.
  const ImVec2 olcu = yazi_olcusu(b.yazi, metin, gorunen_son(metin));
  // An exact size bypasses the frame padding that dugme_ciz would add. If a measure is zero, as
  // the width of an empty label is, that axis falls back to the padded size.
  b.boyut = olcu;
  // The palette serves just to satisfy the parameter: dugme_ciz reads it when drawing a frame, and
  // cercevesiz turns that off. Light or dark therefore makes no difference here.
  const Palet p = palet_yap(false);
  const Tepki t = dugme_ciz(p, metin, b);
  // ImGui resets the cursor shape at the start of each frame, so it is requested again for as long
  // as the hover lasts.
  if (t.ustunde) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return t;
}

Tepki secim_cipi(const Palet& p, const char* metin, bool secili, std::optional<RenkRgba> nokta) {
  const Yazi y = orantili_yazi(12);
  const char* son = gorunen_son(metin);
  const ImVec2 olcu = yazi_olcusu(y, metin, son);
  const Nokta boyut = secim_cipi_boyutu(olcu.x, nokta.has_value());
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  Tepki t;
  t.tiklandi = ImGui::InvisibleButton(metin, ImVec2(boyut.x, boyut.y));
  t.ustunde = ImGui::IsItemHovered();
  const ImVec2 alt(ust.x + boyut.x, ust.y + boyut.y);
  ImDrawList* c = ImGui::GetWindowDrawList();
  const RenkRgba dolgu = secili ? p.yazi : (t.ustunde ? p.yuzey_ust : p.yuzey);
  const RenkRgba kenar = secili ? p.yazi : p.kenar;
  c->AddRectFilled(ust, alt, renk_al(dolgu), 13);
  c->AddRect(ust, alt, renk_al(kenar), 13, 0, 1.0f);
  // The offsets must agree with secim_cipi_boyutu. Text 40 wide gives a chip of 62 with text from
  // 11 to 51; with a dot it is 75, the dot spans 11 to 18 and the text 24 to 64. Both leave 11
  // free on the right.
  float x = ust.x + 11;
  if (nokta) {
    c->AddCircleFilled(ImVec2(ust.x + 14.5f, ust.y + boyut.y * 0.5f), 3.5f, renk_al(*nokta));
    x = ust.x + 24;
  }
  c->AddText(y.font, y.boy, ImVec2(x, ust.y + (boyut.y - olcu.y) * 0.5f), renk_al(secili ? p.yuzey : p.yazi_ikincil),
             metin, son);
  if (t.ustunde) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return t;
}

// Paints directly and submits no ImGui item, so the layout cursor stays put; a caller placing
// chips in a row advances x by the returned width. Text starts 16 in and leaves 6 at the right, so
// a text of 50 gives 72. A "##" in metin is drawn as it stands.
float etiket_cipi(ImDrawList* c, const Palet& p, float x, float cy, const char* metin, Renk renk) {
  const EtiketRenkleri r = etiket_renkleri(renk, p.koyu);
  const Yazi y = kalin_yazi(11.5f);
  const ImVec2 olcu = yazi_olcusu(y, metin);
  const float w = olcu.x + 22;
  c->AddRectFilled(ImVec2(x, cy - 10), ImVec2(x + w, cy + 10), renk_al(r.zemin), 10);
  c->AddCircleFilled(ImVec2(x + 9, cy), 3, renk_al(r.yazi));
  c->AddText(y.font, y.boy, ImVec2(x + 16, cy - olcu.y * 0.5f), renk_al(r.yazi), metin);
  return w;
}

void sekilleri_ciz(ImDrawList* c, const Sekiller& sekiller) {
  // One buffer serves all shapes, and clear keeps its capacity, so a list of small shapes does not
  // allocate for each one.
  std::vector<ImVec2> n;
  for (const Sekil& s : sekiller) {
    const ImU32 r = renk_al(s.renk);
    n.clear();
    for (const Nokta& k : s.noktalar) n.push_back(im(k));
    switch (s.tur) {
      // Circles read the first point and YuvarlakCerceve the first two without checking, so
      // whoever builds a Sekil must supply them.
      case Sekil::Tur::DoluDaire: c->AddCircleFilled(n[0], s.yaricap, r); break;
      case Sekil::Tur::Halka: c->AddCircle(n[0], s.yaricap, r, 0, s.kalinlik); break;
      case Sekil::Tur::Cizgi: c->AddPolyline(n.data(), static_cast<int>(n.size()), r, 0, s.kalinlik); break;
      case Sekil::Tur::KapaliCizgi:
        c->AddPolyline(n.data(), static_cast<int>(n.size()), r, ImDrawFlags_Closed, s.kalinlik);
        break;
      case Sekil::Tur::DoluCokgen: c->AddConvexPolyFilled(n.data(), static_cast<int>(n.size()), r); break;
      case Sekil::Tur::YuvarlakCerceve: c->AddRect(n[0], n[1], r, s.yaricap, 0, s.kalinlik); break;
    }
  }
}

void simge_ciz(ImDrawList* c, float cx, float cy, std::uint8_t tur, RenkRgba renk, float boy) {
  sekilleri_ciz(c, simge_sekilleri(cx, cy, tur, renk, boy));
}

void durum_noktasi(ImDrawList* c, const Palet& p, float cx, float cy, std::uint8_t durum, float yaricap) {
  sekilleri_ciz(c, durum_noktasi_sekilleri(p, cx, cy, durum, yaricap));
}

void ekran_simgesi_ciz(ImDrawList* c, float cx, float cy, RenkRgba renk, float boy) {
  sekilleri_ciz(c, ekran_simgesi_sekilleri(cx, cy, renk, boy));
}

std::string sigdirilmis(Yazi yazi, std::string_view m, float genislik) {
  // The measuring function passes both ends of the text, since a string_view need not end in a
  // null byte.
  return sigdir(m, genislik, [&](std::string_view t) { return yazi_olcusu(yazi, t.data(), t.data() + t.size()).x; });
}

void renkli_metin(Yazi yazi, RenkRgba renk, const char* m) {
  YaziKapsami k(yazi);
  // im_renk4 is used rather than renk_al because ImGui multiplies its text colour by the style
  // alpha itself; renk_al would fade disabled text twice.
  ImGui::PushStyleColor(ImGuiCol_Text, im_renk4(renk));
  ImGui::TextUnformatted(m);
  ImGui::PopStyleColor();
}

void ortali_metin(Yazi yazi, RenkRgba renk, const char* m) {
  const float w = yazi_olcusu(yazi, m).x;
  const float bos = ImGui::GetContentRegionAvail().x;
  // With 200 available and text 80 wide the cursor moves right by 60. Text wider than the space
  // starts at the current cursor instead of being shifted left out of view.
  if (bos > w) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (bos - w) * 0.5f);
  renkli_metin(yazi, renk, m);
}

std::string sarma_satirlari(Yazi yazi, std::string_view m, float genislik) {
  ImFont* f = yazi.font ? yazi.font : ImGui::GetFont();
  // The wrap function expects a scale relative to the size the font was loaded at: 12 on a 16
  // pixel font is 0.75. The check avoids dividing by zero.
  const float olcek = f->FontSize > 0 ? yazi.boy / f->FontSize : 1.0f;
  const auto harfli = [](const char* a, const char* b) {
    for (; a < b; ++a) {
      const auto c = static_cast<unsigned char>(*a);
      if (c >= 0x80 || std::isalnum(c)) return true;  // UTF-8 harfleri de sayılır
    }
    return false;
  };
  // Digits with dots, commas or colons count as a number, such as "1,5" or "12:30". At least one
  // digit is needed, and a letter as in "3a" rules it out.
  const auto sayi_mi = [](const char* a, const char* b) {
    bool rakam = false;
    for (; a < b; ++a) {
      if (std::isdigit(static_cast<unsigned char>(*a))) rakam = true;
      else if (*a != '.' && *a != ',' && *a != ':') return false;
    }
    return rakam;
  };
  std::string sonuc;
  const char* s = m.data();
  const char* son = m.data() + m.size();
  while (s < son) {
    const char* kes = f->CalcWordWrapPositionA(olcek, s, son, genislik);
    if (kes >= son) {
      sonuc.append(s, son);
      break;
    }
    // Without this step a width too small for one character would leave kes at s and the loop
    // would not end.
    if (kes == s) {  // sığmayan tek karakter yine de ilerler (UTF-8 dizisi bölünmeden)
      kes = s + 1;
      while (kes < son && (static_cast<unsigned char>(*kes) & 0xC0) == 0x80) ++kes;
      if (kes >= son) {
        sonuc.append(s, son);
        break;
      }
    }
    if (*kes != '\n') {
      // Kesilen yerden önceki belirteç harfsizse ya da bir sayıysa ("1 saat", "8 Kas") onu da
      // sonraki satıra bırak: sayı birimiyle, ayraç sonrakiyle bir satırda kalır.
      const char* b = kes;
      while (b > s && b[-1] == ' ') --b;
      const char* t = b;
      while (t > s && t[-1] != ' ') --t;
      // If "son 3 gün" breaks after the 3, t points at "3" and the line becomes "son", followed by
      // "3 gün". The test t > s leaves a token alone when it opens the line, as moving it would
      // give an empty line and no progress.
      if (t > s && (!harfli(t, b) || sayi_mi(t, b))) kes = t;
    }
    const char* satir_sonu = kes;
    while (satir_sonu > s && satir_sonu[-1] == ' ') --satir_sonu;
    sonuc.append(s, satir_sonu);
    sonuc.push_back('\n');
    s = kes;
    // One newline at the break is consumed, since one was just written for it; the spaces after it
    // are dropped so that the next line starts at a word.
    if (s < son && *s == '\n') ++s;
    while (s < son && *s == ' ') ++s;
  }
  return sonuc;
}

void sarili_metin(Yazi yazi, RenkRgba renk, const char* m, float genislik) {
  YaziKapsami k(yazi);
  const std::string satirlar = sarma_satirlari(yazi, m, genislik);
  ImGui::PushStyleColor(ImGuiCol_Text, im_renk4(renk));
  // The wrap position is measured from the window's left side, not from the cursor, so the
  // cursor's x is added to the width.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + genislik);
  ImGui::TextUnformatted(satirlar.data(), satirlar.data() + satirlar.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void ortali_sarili_metin(Yazi yazi, RenkRgba renk, const char* m, float genislik) {
  ImFont* f = yazi.font ? yazi.font : ImGui::GetFont();
  const float olcek = f->FontSize > 0 ? yazi.boy / f->FontSize : 1.0f;
  const char* son = m + std::strlen(m);
  // After each text item ImGui returns the cursor to the line start, so each row is centred from
  // this saved x. In a width of 300, a row of 180 starts 60 to the right of it.
  const float x0 = ImGui::GetCursorPosX();
  while (m < son) {
    const char* kes = f->CalcWordWrapPositionA(olcek, m, son, genislik);
    if (kes == m) kes = m + 1;  // sığmayan tek karakter yine de ilerler
    const float w = yazi_olcusu(yazi, m, kes).x;
    ImGui::SetCursorPosX(x0 + std::max(0.0f, (genislik - w) * 0.5f));
    {
      YaziKapsami k(yazi);
      ImGui::PushStyleColor(ImGuiCol_Text, im_renk4(renk));
      ImGui::TextUnformatted(m, kes);
      ImGui::PopStyleColor();
    }
    m = kes;
    while (m < son && (*m == ' ' || *m == '\n')) ++m;
  }
}

void karisik_sarili_metin(std::span<const MetinParcasi> parcalar, float genislik) {
  float satir = 0;
  // The tallest font among all pieces sets one height for every row, even for rows holding just
  // smaller text.
  for (const auto& p : parcalar) satir = std::max(satir, p.yazi.boy);
  const ImVec2 ust = ImGui::GetCursorScreenPos();
  ImDrawList* c = ImGui::GetWindowDrawList();
  float x = 0, y = 0;
  for (const auto& p : parcalar) {
    std::string_view kalan = p.metin;
    while (!kalan.empty()) {
      // Bir belirteç: baştaki boşluklar ve ardından gelen sözcük.
      std::size_t i = 0;
      while (i < kalan.size() && kalan[i] == ' ') ++i;
      const std::size_t bosluk = i;
      while (i < kalan.size() && kalan[i] != ' ') ++i;
      const std::string_view belirtec = kalan.substr(0, i);
      const std::string_view sozcuk = belirtec.substr(bosluk);
      kalan.remove_prefix(i);
      const float wb = yazi_olcusu(p.yazi, belirtec.data(), belirtec.data() + belirtec.size()).x;
      const float ws = yazi_olcusu(p.yazi, sozcuk.data(), sozcuk.data() + sozcuk.size()).x;
      std::string_view cizilecek = belirtec;
      float w = wb;
      // At x 80 in a width of 100, a token of 30 moves down and loses its leading spaces. A word
      // at x 0 stays and may overflow, and a token of spaces alone does not open a new row.
      if (x > 0 && x + wb > genislik && !sozcuk.empty()) {
        // Yeni satır; satır başındaki boşluk atılır.
        x = 0;
        y += satir;
        cizilecek = sozcuk;
        w = ws;
      }
      // Centres smaller fonts in the row: size 12 in a row of 16 is lowered by 2.
      const float dikey = (satir - p.yazi.boy) * 0.5f;
      c->AddText(p.yazi.font, p.yazi.boy, ImVec2(ust.x + x, ust.y + y + dikey), renk_al(p.renk), cizilecek.data(),
                 cizilecek.data() + cizilecek.size());
      x += w;
    }
  }
  // The draw list calls above take no layout space, so this item reserves the paragraph's area and
  // moves the cursor below it.
  ImGui::Dummy(ImVec2(genislik, y + satir));
}

}  // namespace kestrova
