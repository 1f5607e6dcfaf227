! A round trip through a plan from Fortran: coefficients of a real
! band-limited function, its real samples on the 2bw x 2bw grid (inverse
! transform), and the coefficients again from the samples (forward
! transform).  Prints the largest error and stops with status 1 if it is
! above 1e-11.
!
! Build against an installed sphercoef (static library):
!     gfortran round_trip_fortran.f90 -I$PREFIX/include/sphercoef \
!         -L$PREFIX/lib -lsphercoef_fortran $(pkg-config --libs sphercoef)
program round_trip_fortran
    use sphercoef
    implicit none
    integer, parameter :: bw = 32
    type(sphercoef_plan) :: plan
    type(sphercoef_options) :: options
    complex(c_double_complex) :: coefs(0:bw*bw-1), back(0:bw*bw-1), value
    real(c_double) :: grid(2*bw, 2*bw), error
    integer :: l, m

    ! A real function: c(l, -m) = (-1)^m conj(c(l, m)), c(l, 0) real.
    do l = 0, bw - 1
        coefs(sphercoef_coefficient_index(bw, l, 0)) = 1.0_c_double / (l + 1)
        do m = 1, l
            value = cmplx(cos(l + 0.5_c_double * m), sin(real(l - m, c_double)), c_double) / (l + 1)
            coefs(sphercoef_coefficient_index(bw, l, m)) = value
            coefs(sphercoef_coefficient_index(bw, l, -m)) = (-1)**m * conjg(value)
        end do
    end do

    ! Made once for bw, then used for any number of transforms; a failure
    ! stops the program with its message, as no stat= is given.
    options%threads = 2
    call sphercoef_plan_create(plan, bw, options)
    call sphercoef_inverse(plan, coefs, grid)     ! grid(k+1, j+1): longitude k, colatitude j
    call sphercoef_forward(plan, grid, back)

    error = maxval(abs(back - coefs))
    print '(a, i0, a, i0, a, es9.2)', 'bw = ', sphercoef_plan_bandwidth(plan), ', ', &
        sphercoef_plan_threads(plan), ' threads: largest coefficient error ', error
    call sphercoef_plan_destroy(plan)
    if (error > 1e-11_c_double) stop 1
end program round_trip_fortran
