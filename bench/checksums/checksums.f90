! Results of the Fortran module for fixed inputs, written as raw doubles to
! the file named by the first argument, to be digested by the caller: every
! generic of sphercoef_forward and sphercoef_inverse at a few bandwidths, one
! field and three.
program checksums_fortran
    use sphercoef
    implicit none
    integer, parameter :: bws(4) = [1, 7, 16, 33]
    character(len=4096) :: path
    integer :: unit, i

    call get_command_argument(1, path)
    open(newunit=unit, file=trim(path), access='stream', form='unformatted', status='replace')
    do i = 1, size(bws)
        call one_bandwidth(bws(i))
    end do
    close(unit)

contains

    ! Values in [-1, 1] from a formula, the same on every machine.
    subroutine fill(values, seed)
        real(c_double), intent(out) :: values(:)
        integer, intent(in) :: seed
        integer :: k

        do k = 1, size(values)
            values(k) = sin(0.7_c_double * k + seed) * cos(0.3_c_double * k * seed)
        end do
    end subroutine fill

    subroutine one_bandwidth(bw)
        integer, intent(in) :: bw
        integer, parameter :: fields = 3
        type(sphercoef_plan) :: plan
        type(sphercoef_options) :: options
        real(c_double) :: re(4*bw*bw*fields), im(4*bw*bw*fields), cre(bw*bw*fields), cim(bw*bw*fields)
        complex(c_double_complex) :: grid(2*bw, 2*bw, fields), coefs(bw*bw, fields)
        real(c_double) :: realGrid(2*bw, 2*bw, fields)
        complex(c_double_complex) :: c(bw*bw, fields)

        call fill(re, 1)
        call fill(im, 2)
        call fill(cre, 3)
        call fill(cim, 4)
        grid = reshape(cmplx(re, im, c_double), shape(grid))
        c = reshape(cmplx(cre, cim, c_double), shape(c))
        realGrid = reshape(re, shape(realGrid))
        options%threads = 2
        call sphercoef_plan_create(plan, bw, options)
        call sphercoef_forward(plan, grid, coefs)
        write(unit) coefs
        call sphercoef_forward(plan, grid(:, :, 1), coefs(:, 1))
        write(unit) coefs(:, 1)
        call sphercoef_forward(plan, realGrid, coefs)
        write(unit) coefs
        call sphercoef_forward(plan, realGrid(:, :, 2), coefs(:, 2))
        write(unit) coefs(:, 2)
        call sphercoef_inverse(plan, c, grid)
        write(unit) grid
        call sphercoef_inverse(plan, c(:, 1), grid(:, :, 1))
        write(unit) grid(:, :, 1)
        call sphercoef_inverse(plan, c, realGrid)
        write(unit) realGrid
        call sphercoef_inverse(plan, c(:, 3), realGrid(:, :, 3))
        write(unit) realGrid(:, :, 3)
        call sphercoef_plan_destroy(plan)
    end subroutine one_bandwidth

end program checksums_fortran
