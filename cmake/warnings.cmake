# Warnings for every target of the suite, and the sanitizer build.
add_compile_options(-Wall -Wextra -Wshadow -Wformat=2 -Wcast-align
                    -Wno-unused-parameter)
if(SUITE_WERROR)
  add_compile_options(-Werror)
endif()
if(SUITE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
