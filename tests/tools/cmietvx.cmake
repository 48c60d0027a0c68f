tvx_gtest(cmietvx_test SOURCES cmietvx_test.cpp LIBS tvx_host_manifests Qt6::Core TIMEOUT 120)
add_dependencies(cmietvx_test CMIETvx IEToTvx)
target_compile_definitions(cmietvx_test PRIVATE
    TVX_CMIETVX_PATH="$<TARGET_FILE:CMIETvx>"
    TVX_IETOTVX_PATH="$<TARGET_FILE:IEToTvx>"
    TVX_ADDIN_SOURCE_DIR="${TVX_ADDIN_SOURCE_DIR}")
