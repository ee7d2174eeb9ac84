// The name a user gives a tool's result: the form's `nome`.
#pragma once

#include <string>
#include <string_view>

#include "http/request.h"

namespace velmora::tools {

// The suggested name of a result (its download and the base of its copy's
// name) from `form`'s `nome`: `default_name` when the field is absent, blank,
// or leaves nothing of a name once made safe; otherwise its safe file name
// with ".pdf" added unless it ends so in any letter case ("Contrato Março" ->
// "Contrato_Março.pdf", "../x" -> "x.pdf", "CON" -> "_CON.pdf").
std::string result_name(const http::Form& form, std::string_view default_name);

// `name` without its final ".pdf": what the page shows in its name field.
std::string_view name_base(std::string_view name);

}  // namespace velmora::tools
