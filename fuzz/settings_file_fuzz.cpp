// The settings file is the user's to edit, or to lose to a full disk: any
// content reads as a settings object without a failure reaching the caller,
// and what was read is written back and read again unchanged, so that setting
// the folder never loses another key.
#include <cmath>

#include "fuzz_support.h"
#include "output/output_folder.h"

namespace {

// A number too large for a double (1e400) reads as infinity, which JSON
// cannot write; such a file is not one the round trip can promise to keep.
bool has_non_finite(const velmora::output::Settings& value) {
  if (value.is_number_float()) return !std::isfinite(value.get<double>());
  if (value.is_structured()) {
    for (const auto& item : value) {
      if (has_non_finite(item)) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  static const std::filesystem::path config = fuzz::scratch_folder() / "output_config.json";
  output::set_config_path(config);
  fuzz::write_bytes(config, fuzz::as_text(data, size));

  const output::Settings read = output::carregar_configuraçao_persistida();
  fuzz::check(read.is_object(), "the settings are an object");
  if (read.empty() || has_non_finite(read)) return 0;
  output::salvar_configuracao_persistida(read);
  const output::Settings again = output::carregar_configuraçao_persistida();
  if (again != read) fuzz::check(false, "writing keeps every key and value", read.dump());
  return 0;
}
