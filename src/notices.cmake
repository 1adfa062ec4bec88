# The maker's start-up notices: the rate prompt and the update / push / other notice chain with its
# web page, and their bundles' string tables.
file(GLOB APP_NOTICES_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/RateMe/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/RateMe/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/UpdateUtility/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/UpdateUtility/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/UpdateUtility/*.ui)
add_library(app_notices STATIC ${APP_NOTICES_SOURCES})
set_target_properties(app_notices PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_CURRENT_SOURCE_DIR}/UpdateUtility)
target_include_directories(app_notices PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/RateMe ${CMAKE_CURRENT_SOURCE_DIR}/UpdateUtility)
target_link_libraries(app_notices PUBLIC app_widgets plat_ui plat_web plat_foundation Qt6::Network)
foreach(_nb RateMeUtility.bundle UpdateUtilityBundle.bundle)
  file(GLOB _nb_tables CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/bundles/${_nb}/*.strings")
  foreach(_t ${_nb_tables})
    get_filename_component(_n ${_t} NAME)
    configure_file(${_t} "${PANO_BUNDLE_DIR}/${_nb}/${_n}" COPYONLY)
  endforeach()
endforeach()
