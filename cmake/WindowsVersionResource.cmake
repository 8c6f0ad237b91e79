# windows_version_resource(TARGET FILE_NAME DESCRIPTION_KO DESCRIPTION_EN): gives a Windows program
# the version details of its Properties page, from the project's version and the copyright line
# of LICENSE.
function(windows_version_resource target fileName descriptionKo descriptionEn)
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE copyrightLines REGEX "^Copyright ")
  list(GET copyrightLines 0 VERSION_COPYRIGHT)
  set(VERSION_FILE_NAME ${fileName})
  get_filename_component(VERSION_INTERNAL_NAME ${fileName} NAME_WE)
  set(VERSION_DESCRIPTION_KO ${descriptionKo})
  set(VERSION_DESCRIPTION_EN ${descriptionEn})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${output} @ONLY)
  target_sources(${target} PRIVATE ${output})
endfunction()
