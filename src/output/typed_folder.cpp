/*
 * Cleans a typed folder path by trimming, unquoting and then expanding it.
 */
#include "output/typed_folder.h"

#include "output/output_folder.h"
#include "platform/environment.h"
#include "util/unicode_text.h"

namespace velmora::output {

std::string pasta_digitada(std::string_view pasta) {
  std::string path = trim_unicode(pasta);
  // A single quote mark alone has size 1 and is kept.
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
    path = trim_unicode(std::string_view(path).substr(1, path.size() - 2));
  }
  return expand_typed_folder(expand_environment_references(path));
}

}  // namespace velmora::output
