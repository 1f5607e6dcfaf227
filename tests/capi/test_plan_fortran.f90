! The Fortran module: the documented grid layout (the first index runs over
! longitude), many fields in one call equal to one call per field to the
! bit, the queries, and failures reported through stat and errmsg in the
! module's own names -- wrong shapes, an unmade plan, a plan made anew, bad
! arguments of the C interface -- with the outputs untouched.  Stops with
! status 1 when a check fails.
!
! With the argument "stop", makes a plan of bw 0 without stat=, which is to
! write the failure to the standard error unit and stop with status 1.
program test_plan_fortran
    use, intrinsic :: iso_c_binding, only: c_f_pointer, c_loc
    use sphercoef
    implicit none
    integer :: failures = 0
    character(len=8) :: argument
    type(sphercoef_plan) :: refused

    call get_command_argument(1, argument)
    if (argument == 'stop') then
        call sphercoef_plan_create(refused, 0)
        print '(a)', 'FAILED: a refused plan without stat= went on'
        stop 2
    end if
    call check_grid_layout()
    call check_many_fields()
    call check_queries()
    call check_failures()
    call check_made_plan()
    call check_overlap()
    if (failures > 0) then
        print '(i0, a)', failures, ' checks FAILED'
        stop 1
    end if
    print '(a)', 'all checks passed'

contains

    subroutine expect(ok, what)
        logical, intent(in) :: ok
        character(len=*), intent(in) :: what

        if (ok) return
        failures = failures + 1
        print '(2a)', 'FAILED: ', what
    end subroutine expect

    ! x = sin(theta) cos(phi) sampled at grid(k+1, j+1) = x(theta_j, phi_k)
    ! has c(1, -1) = -c(1, 1) = sqrt(2 pi / 3) and no other coefficient.
    subroutine check_grid_layout()
        integer, parameter :: bw = 8
        real(c_double), parameter :: pi = acos(-1.0_c_double)
        type(sphercoef_plan) :: plan
        real(c_double) :: grid(2*bw, 2*bw), theta, phi, expected(0:bw*bw-1)
        complex(c_double_complex) :: coefs(0:bw*bw-1)
        integer :: j, k

        do j = 0, 2 * bw - 1
            theta = (2 * j + 1) * pi / (4 * bw)
            do k = 0, 2 * bw - 1
                phi = 2 * pi * k / (2 * bw)
                grid(k + 1, j + 1) = sin(theta) * cos(phi)
            end do
        end do
        expected = 0
        expected(sphercoef_coefficient_index(bw, 1, 1)) = -sqrt(2 * pi / 3)
        expected(sphercoef_coefficient_index(bw, 1, -1)) = sqrt(2 * pi / 3)
        call sphercoef_plan_create(plan, bw)
        call sphercoef_forward(plan, grid, coefs)
        call expect(maxval(abs(coefs - expected)) < 1e-13_c_double, &
            'x = sin(theta) cos(phi) gives c(1, -1) = -c(1, 1) = sqrt(2 pi / 3)')
        call sphercoef_plan_destroy(plan)
    end subroutine check_grid_layout

    subroutine check_many_fields()
        integer, parameter :: bw = 6, n = 2 * bw, fields = 3
        type(sphercoef_plan) :: plan
        type(sphercoef_options) :: options
        complex(c_double_complex) :: grid(n, n, fields), coefs(bw*bw, fields), one(bw*bw)
        complex(c_double_complex) :: back(n, n, fields), grid1(n, n)
        real(c_double) :: re(n, n, fields), im(n, n, fields), realGrid(n, n, fields), real1(n, n)
        integer :: f

        call random_number(re)
        call random_number(im)
        grid = cmplx(re, im, c_double)
        options%threads = 2
        options%legendre = SPHERCOEF_LEGENDRE_ON_THE_FLY
        call sphercoef_plan_create(plan, bw, options)
        call sphercoef_forward(plan, grid, coefs)
        call sphercoef_inverse(plan, coefs, back)
        call sphercoef_inverse(plan, coefs, realGrid)
        do f = 1, fields
            call sphercoef_forward(plan, grid(:, :, f), one)
            call expect(all(one == coefs(:, f)), 'forward of many fields = one call per field')
            call sphercoef_inverse(plan, coefs(:, f), grid1)
            call expect(all(grid1 == back(:, :, f)), 'inverse of many fields = one call per field')
            call sphercoef_inverse(plan, coefs(:, f), real1)
            call expect(all(real1 == realGrid(:, :, f)), &
                'real inverse of many fields = one call per field')
        end do
        call sphercoef_forward(plan, re, coefs)
        call sphercoef_forward(plan, re(:, :, 2), one)
        call expect(all(one == coefs(:, 2)), 'real forward of many fields = one call per field')
        call sphercoef_plan_destroy(plan)
    end subroutine check_many_fields

    subroutine check_queries()
        type(sphercoef_plan) :: plan
        type(sphercoef_options) :: options

        options%cutoff = 3
        options%threads = 2
        options%legendre = SPHERCOEF_LEGENDRE_TABLES
        call sphercoef_plan_create(plan, 10, options)
        call expect(sphercoef_plan_bandwidth(plan) == 10, 'bandwidth')
        call expect(sphercoef_plan_cutoff(plan) == 3, 'cutoff')
        call expect(sphercoef_plan_threads(plan) == 2, 'threads')
        call expect(sphercoef_plan_legendre(plan) == SPHERCOEF_LEGENDRE_TABLES, 'legendre')
        call expect(sphercoef_plan_bytes(plan) > 0, 'bytes')
        call sphercoef_plan_destroy(plan)
        options%legendre = SPHERCOEF_LEGENDRE_AUTOMATIC
        call sphercoef_plan_create(plan, 10, options)
        call expect(sphercoef_plan_legendre(plan) == SPHERCOEF_LEGENDRE_SAMPLED, &
            'automatic at bw 10 runs the sampled tables')
        call sphercoef_plan_destroy(plan)
        call expect(sphercoef_plan_bandwidth(plan) == 0, 'a destroyed plan has bandwidth 0')
        call expect(sphercoef_plan_bytes(plan) == 0, 'a destroyed plan holds 0 bytes')
        call expect(sphercoef_coefficient_index(3, 2, -1) == 8, 'index of c(2, -1) at bw 3')
        call expect(sphercoef_coefficient_index(3, 2, 3) == -1, 'index of c(2, 3) at bw 3')
    end subroutine check_queries

    ! stat is `status` and errmsg contains `fragment`.
    subroutine expect_failure(stat, errmsg, status, fragment)
        integer, intent(in) :: stat, status
        character(len=*), intent(in) :: errmsg, fragment

        call expect(stat == status, 'status of the failure "' // fragment // '"')
        call expect(index(errmsg, fragment) > 0, 'errmsg "' // trim(errmsg) // '" contains "' // &
            fragment // '"')
    end subroutine expect_failure

    subroutine check_failures()
        integer, parameter :: bw = 4, n = 2 * bw
        complex(c_double_complex), parameter :: sentinel = (7.0_c_double, -7.0_c_double)
        type(sphercoef_plan) :: plan, unmade
        type(sphercoef_options) :: options
        complex(c_double_complex) :: grid(n, n), coefs(bw*bw), grids(n, n, 2), coefs3(bw*bw, 3)
        complex(c_double_complex) :: wide(n, n / 2), short(bw*bw - 1)
        character(len=200) :: errmsg
        integer :: stat

        call sphercoef_plan_create(plan, 0, stat=stat, errmsg=errmsg)
        call expect_failure(stat, errmsg, SPHERCOEF_INVALID_ARGUMENT, &
            'sphercoef_plan_create: bw must be at least 1 (got 0)')
        options%threads = -1
        call sphercoef_plan_create(plan, bw, options, stat, errmsg)
        call expect_failure(stat, errmsg, SPHERCOEF_INVALID_ARGUMENT, 'threads')

        grid = 0
        coefs = sentinel
        call sphercoef_forward(unmade, grid, coefs, stat, errmsg)
        call expect_failure(stat, errmsg, SPHERCOEF_INVALID_ARGUMENT, &
            'sphercoef_forward: the plan is not made')
        call sphercoef_plan_create(plan, bw, stat=stat)
        call expect(stat == SPHERCOEF_OK, 'a plan of bw 4')
        wide = 0
        call sphercoef_forward(plan, wide, coefs, stat, errmsg)
        call expect_failure(stat, errmsg, SPHERCOEF_INVALID_ARGUMENT, &
            'sphercoef_forward: grid has shape (8, 4), expected (2bw, 2bw) = (8, 8)')
        call sphercoef_inverse(plan, short, grid, stat, errmsg)
        call expect_failure(stat, errmsg, SPHERCOEF_INVALID_ARGUMENT, &
            'sphercoef_inverse: coefs has 15 values per field, expected bw^2 = 16')
        grids = 0
        coefs3 = sentinel
        call sphercoef_forward(plan, grids, coefs3, stat, errmsg)
        call expect_failure(stat, errmsg, SPHERCOEF_INVALID_ARGUMENT, &
            'sphercoef_forward: grid holds 2 fields, coefs 3')
        call sphercoef_forward(plan, grids(:, :, 1:0), coefs3(:, 1:0), stat, errmsg)
        call expect_failure(stat, errmsg, SPHERCOEF_INVALID_ARGUMENT, &
            'sphercoef_forward: grid and coefs hold no fields')
        call expect(all(coefs == sentinel) .and. all(coefs3 == sentinel), &
            'the outputs of failed calls are untouched')
        call sphercoef_forward(plan, grid, coefs, stat, errmsg)
        call expect(stat == SPHERCOEF_OK, 'a good call after failures')
        call sphercoef_plan_destroy(plan)
    end subroutine check_failures

    ! Making a made plan anew is refused, as allocate refuses an allocated
    ! object, and leaves the plan as it was; once destroyed, it is made anew.
    subroutine check_made_plan()
        integer, parameter :: bw = 6
        type(sphercoef_plan) :: plan
        complex(c_double_complex) :: grid(2*bw, 2*bw), coefs(bw*bw)
        character(len=200) :: errmsg
        integer :: stat

        errmsg = ''
        call sphercoef_plan_create(plan, bw)
        call sphercoef_plan_create(plan, 8, stat=stat, errmsg=errmsg)
        call expect_failure(stat, errmsg, SPHERCOEF_INVALID_ARGUMENT, &
            'sphercoef_plan_create: the plan is already made; destroy it first')
        call expect(sphercoef_plan_bandwidth(plan) == bw, 'a plan made anew keeps its bandwidth')
        grid = 0
        call sphercoef_forward(plan, grid, coefs, stat)
        call expect(stat == SPHERCOEF_OK, 'a plan made anew still transforms')
        call sphercoef_plan_destroy(plan)
        call sphercoef_plan_create(plan, 8, stat=stat)
        call expect(stat == SPHERCOEF_OK, 'a destroyed plan is made anew')
        call expect(sphercoef_plan_bandwidth(plan) == 8, 'a plan made anew has its new bandwidth')
        call sphercoef_plan_destroy(plan)
    end subroutine check_made_plan

    ! Real samples and coefficients in one piece of memory are refused by
    ! the C interface; the text names the generic subroutine called, not
    ! the C function behind it.
    subroutine check_overlap()
        integer, parameter :: bw = 4, n = 2 * bw
        type(sphercoef_plan) :: plan
        real(c_double), target :: memory(n * n)
        real(c_double), pointer :: grid(:, :)
        complex(c_double_complex), pointer :: coefs(:)
        character(len=200) :: errmsg
        integer :: stat

        errmsg = ''
        memory = 1
        call c_f_pointer(c_loc(memory(1)), grid, [n, n])
        call c_f_pointer(c_loc(memory(1)), coefs, [bw * bw])
        call sphercoef_plan_create(plan, bw)
        call sphercoef_forward(plan, grid, coefs, stat, errmsg)
        call expect_failure(stat, errmsg, SPHERCOEF_INVALID_ARGUMENT, &
            'sphercoef_forward: grid and coefs overlap')
        call expect(all(memory == 1), 'the overlapping output is untouched')
        call sphercoef_plan_destroy(plan)
    end subroutine check_overlap

end program test_plan_fortran
