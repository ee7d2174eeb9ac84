# PDF.js, which draws the previews of the PDFs chosen on the tool pages, is
# Debian's libjs-pdf on the build machine: the library and its worker, the
# two files the pages load, are copied at build time into static/pdfjs of
# the source tree (ignored by git). A run from source serves them from
# there, and the install, the .deb, the Windows zip and its installer carry
# them with the rest of static/. Nothing of it is committed.
find_path(VELMORA_PDFJS_DIR pdf.worker.js PATHS /usr/share/javascript/pdf/build
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED
          DOC "PDF.js of Debian's libjs-pdf")
set(pdfjs_outputs)
foreach(file pdf.js pdf.worker.js)
  set(output ${CMAKE_SOURCE_DIR}/static/pdfjs/${file})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_SOURCE_DIR}/static/pdfjs
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELMORA_PDFJS_DIR}/${file} ${output}
    DEPENDS ${VELMORA_PDFJS_DIR}/${file}
    COMMENT "PDF.js: ${file} from libjs-pdf")
  list(APPEND pdfjs_outputs ${output})
endforeach()
add_custom_target(velmora_pdfjs ALL DEPENDS ${pdfjs_outputs})
