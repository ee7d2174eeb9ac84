# The deployment's user directory, -DFIREBASE_DB_URL=https://.../usuarios.json.
# Given at all, even empty, it is built into the configuration unit and wins;
# left out (or removed with -UFIREBASE_DB_URL), the program reads the
# environment variable of the same name at start. It is not declared as a
# cache variable, so that "given" can be told from "not given".
#
# velmora_configuration_unit(OUTPUT) writes the unit, src/config.h.in filled
# in, to OUTPUT.
function(velmora_configuration_unit output)
  if(DEFINED CACHE{FIREBASE_DB_URL})
    # Build folders made while the setting was declared as an empty cache
    # variable hold an entry that nobody gave.
    get_property(help CACHE FIREBASE_DB_URL PROPERTY HELPSTRING)
    if(help STREQUAL "Address of the remote user directory (usuarios.json)"
       AND "${FIREBASE_DB_URL}" STREQUAL "")
      unset(FIREBASE_DB_URL CACHE)
    else()
      set_property(CACHE FIREBASE_DB_URL PROPERTY HELPSTRING
                   "Address of the remote user directory (usuarios.json), built in")
    endif()
  endif()
  if(DEFINED CACHE{FIREBASE_DB_URL})
    set(VELMORA_HAS_FIREBASE_DB_URL 1)
  else()
    set(VELMORA_HAS_FIREBASE_DB_URL 0)
  endif()
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src/config.h.in ${output} @ONLY)
endfunction()
