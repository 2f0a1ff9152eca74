#include <string>
#include <vector>

#include "kestrova/giris/giris.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> sozcukler(argv + (argc > 0 ? 1 : 0), argv + argc);
  return kestrova::kestrova_ana(sozcukler);
}
