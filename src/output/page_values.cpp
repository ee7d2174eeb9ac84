#include "output/page_values.h"

namespace velmora::output {

PageValues& PageValues::set(std::string name, std::string value) {
  values_[std::move(name)] = std::move(value);
  return *this;
}

PageValues& PageValues::set(std::string name, bool value) {
  values_[std::move(name)] = value;
  return *this;
}

}  // namespace velmora::output
