# The stitching driver, its OpenCV pipeline, the strip assembly and the image bridge.
add_library(app_stitching STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ImageBridge.h ${CMAKE_CURRENT_LIST_DIR}/ImageBridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PanoramaFromParts.h ${CMAKE_CURRENT_LIST_DIR}/PanoramaFromParts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PhotoMerger.h ${CMAKE_CURRENT_LIST_DIR}/PhotoMerger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stitching/SplitComponent.h ${CMAKE_CURRENT_LIST_DIR}/stitching/SplitComponent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stitching/OrbGridFeatures.h ${CMAKE_CURRENT_LIST_DIR}/stitching/OrbGridFeatures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stitching/MergePipeline.h ${CMAKE_CURRENT_LIST_DIR}/stitching/MergePipeline.cpp)
target_include_directories(app_stitching PUBLIC ${CMAKE_SOURCE_DIR}/src)
# OpenCV's headers are not warning-free under C++20; keep them out of our warnings.
target_include_directories(app_stitching SYSTEM PUBLIC ${OpenCV_INCLUDE_DIRS})
target_link_libraries(app_stitching PUBLIC plat_foundation Qt6::Gui ${OpenCV_LIBS})
