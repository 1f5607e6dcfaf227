!> @file
!> The Fortran 2003 module `sphercoef`: the plans of sphercoef_plan.h for
!> Fortran, through iso_c_binding.  A plan is made once for a bandwidth bw
!> and options, then runs any number of forward and inverse spherical
!> transforms:
!>
!>     use sphercoef
!>     type(sphercoef_plan) :: plan
!>     complex(c_double_complex) :: grid(2*bw, 2*bw), coefs(0:bw*bw-1)
!>     call sphercoef_plan_create(plan, bw)
!>     call sphercoef_inverse(plan, coefs, grid)    ! coefficients to samples
!>     call sphercoef_forward(plan, grid, coefs)    ! samples to coefficients
!>     call sphercoef_plan_destroy(plan)
!>
!> Grid: an array grid(2*bw, 2*bw) whose element grid(k+1, j+1) is the sample
!> at colatitude theta_j = (2j+1) pi / (4bw) and longitude
!> phi_k = 2 pi k / (2bw), j, k = 0..2bw-1: the first index runs over
!> longitude (the C layout j*2bw + k, read in Fortran's column order).
!> Coefficients: an array of bw^2 values; c(l, m) sits at
!> sphercoef_coefficient_index(bw, l, m), counted from 0, so declare it
!> coefs(0:bw*bw-1).  Real samples are real(c_double) arrays of the grid's
!> shape, with the real forms of both transforms.
!>
!> Many fields: a grid of shape (2*bw, 2*bw, fields) with coefficients of
!> shape (bw*bw, fields) goes through one call; the results are those of
!> one call per field, to the bit.
!>
!> Errors: every subroutine takes the optional arguments stat and errmsg, as
!> allocate does: stat receives SPHERCOEF_OK or the status of the failure,
!> errmsg (when present) the text of a failure.  Without stat, a failure
!> writes the text to the standard error unit and stops the program.  Wrong
!> shapes are refused with SPHERCOEF_INVALID_ARGUMENT before anything is
!> computed; the outputs are untouched when a call fails.
!>
!> Copies of a sphercoef_plan share one plan: destroy it once.  Making a
!> made plan anew is refused (stat SPHERCOEF_INVALID_ARGUMENT), as allocate
!> refuses an allocated object: destroy it first.  Calls on one plan from
!> several threads at once take turns.
module sphercoef
    use, intrinsic :: iso_c_binding, only: c_associated, c_char, c_double, c_double_complex, &
        c_f_pointer, c_int, c_null_ptr, c_ptr, c_size_t
    use, intrinsic :: iso_fortran_env, only: error_unit
    implicit none
    private

    public :: c_double, c_double_complex, c_size_t
    public :: sphercoef_options, sphercoef_plan
    public :: sphercoef_plan_create, sphercoef_plan_destroy, sphercoef_coefficient_index

    !> What a call came to (sphercoef_status).
    enum, bind(c)
        enumerator :: SPHERCOEF_OK = 0, SPHERCOEF_INVALID_ARGUMENT = 1, &
            SPHERCOEF_OUT_OF_MEMORY = 2, SPHERCOEF_SYSTEM_ERROR = 3, SPHERCOEF_INTERNAL_ERROR = 4
    end enum
    public :: SPHERCOEF_OK, SPHERCOEF_INVALID_ARGUMENT, SPHERCOEF_OUT_OF_MEMORY, &
        SPHERCOEF_SYSTEM_ERROR, SPHERCOEF_INTERNAL_ERROR

    !> The Legendre step of a plan (sphercoef_legendre).
    enum, bind(c)
        enumerator :: SPHERCOEF_LEGENDRE_AUTOMATIC = 0, SPHERCOEF_LEGENDRE_TABLES = 1, &
            SPHERCOEF_LEGENDRE_ON_THE_FLY = 2, SPHERCOEF_LEGENDRE_SAMPLED = 3
    end enum
    public :: SPHERCOEF_LEGENDRE_AUTOMATIC, SPHERCOEF_LEGENDRE_TABLES, &
        SPHERCOEF_LEGENDRE_ON_THE_FLY, SPHERCOEF_LEGENDRE_SAMPLED

    ! The options: from capi/forms.py (edit its tables and run it).
    !> The options of a plan, those of sphercoef_options in C
    !> (sphercoef_plan.h says what each does), each with its default.
    type, bind(c) :: sphercoef_options
        integer(c_int) :: cutoff = -1
        integer(c_int) :: threads = 1
        integer(c_int) :: legendre = SPHERCOEF_LEGENDRE_AUTOMATIC
        integer(c_size_t) :: memory_budget = 0
    end type sphercoef_options
    ! End of the options.

    !> A plan: the forward and the inverse transform of one bandwidth.
    type :: sphercoef_plan
        private
        type(c_ptr) :: handle = c_null_ptr
    end type sphercoef_plan

    ! The queries and the transforms: from capi/forms.py (edit its tables and run it).
    public :: sphercoef_forward, sphercoef_inverse
    public :: sphercoef_plan_bandwidth, sphercoef_plan_cutoff, sphercoef_plan_threads, &
        sphercoef_plan_legendre, sphercoef_plan_bytes

    !> Coefficients of samples: complex or real grid(2*bw, 2*bw) into
    !> coefs(bw*bw), or grid(2*bw, 2*bw, fields) into coefs(bw*bw, fields).
    interface sphercoef_forward
        module procedure forward_one, forward_many, forward_real_one, forward_real_many
    end interface sphercoef_forward

    !> Samples of coefficients: coefs(bw*bw) into a complex or real
    !> grid(2*bw, 2*bw), or coefs(bw*bw, fields) into
    !> grid(2*bw, 2*bw, fields).  Into real samples, the negative orders and
    !> the imaginary parts of order 0 are not read (a real field's follow from
    !> the others).
    interface sphercoef_inverse
        module procedure inverse_one, inverse_many, inverse_real_one, inverse_real_many
    end interface sphercoef_inverse

    interface
        function c_plan_bandwidth(plan) bind(c, name='sphercoef_plan_bandwidth')
            import :: c_int, c_ptr
            type(c_ptr), value :: plan
            integer(c_int) :: c_plan_bandwidth
        end function c_plan_bandwidth

        function c_plan_cutoff(plan) bind(c, name='sphercoef_plan_cutoff')
            import :: c_int, c_ptr
            type(c_ptr), value :: plan
            integer(c_int) :: c_plan_cutoff
        end function c_plan_cutoff

        function c_plan_threads(plan) bind(c, name='sphercoef_plan_threads')
            import :: c_int, c_ptr
            type(c_ptr), value :: plan
            integer(c_int) :: c_plan_threads
        end function c_plan_threads

        function c_plan_legendre(plan) bind(c, name='sphercoef_plan_legendre')
            import :: c_int, c_ptr
            type(c_ptr), value :: plan
            integer(c_int) :: c_plan_legendre
        end function c_plan_legendre

        function c_plan_bytes(plan) bind(c, name='sphercoef_plan_bytes')
            import :: c_ptr, c_size_t
            type(c_ptr), value :: plan
            integer(c_size_t) :: c_plan_bytes
        end function c_plan_bytes

        function c_forward(plan, fields, grid, coefs) bind(c, name='sphercoef_forward')
            import :: c_double_complex, c_int, c_ptr
            type(c_ptr), value :: plan
            integer(c_int), value :: fields
            complex(c_double_complex), intent(in) :: grid(*)
            complex(c_double_complex), intent(inout) :: coefs(*)
            integer(c_int) :: c_forward
        end function c_forward

        function c_forward_real(plan, fields, grid, coefs) bind(c, name='sphercoef_forward_real')
            import :: c_double, c_double_complex, c_int, c_ptr
            type(c_ptr), value :: plan
            integer(c_int), value :: fields
            real(c_double), intent(in) :: grid(*)
            complex(c_double_complex), intent(inout) :: coefs(*)
            integer(c_int) :: c_forward_real
        end function c_forward_real

        function c_inverse(plan, fields, coefs, grid) bind(c, name='sphercoef_inverse')
            import :: c_double_complex, c_int, c_ptr
            type(c_ptr), value :: plan
            integer(c_int), value :: fields
            complex(c_double_complex), intent(in) :: coefs(*)
            complex(c_double_complex), intent(inout) :: grid(*)
            integer(c_int) :: c_inverse
        end function c_inverse

        function c_inverse_real(plan, fields, coefs, grid) bind(c, name='sphercoef_inverse_real')
            import :: c_double, c_double_complex, c_int, c_ptr
            type(c_ptr), value :: plan
            integer(c_int), value :: fields
            complex(c_double_complex), intent(in) :: coefs(*)
            real(c_double), intent(inout) :: grid(*)
            integer(c_int) :: c_inverse_real
        end function c_inverse_real
    end interface
    ! End of the queries and the transforms.

    interface
        function c_plan_create(bw, options) bind(c, name='sphercoef_plan_create')
            import :: c_int, c_ptr, sphercoef_options
            integer(c_int), value :: bw
            type(sphercoef_options), intent(in) :: options
            type(c_ptr) :: c_plan_create
        end function c_plan_create

        subroutine c_plan_destroy(plan) bind(c, name='sphercoef_plan_destroy')
            import :: c_ptr
            type(c_ptr), value :: plan
        end subroutine c_plan_destroy

        function c_coefficient_index(bw, l, m) bind(c, name='sphercoef_coefficient_index')
            import :: c_int
            integer(c_int), value :: bw, l, m
            integer(c_int) :: c_coefficient_index
        end function c_coefficient_index

        function c_last_status() bind(c, name='sphercoef_last_status')
            import :: c_int
            integer(c_int) :: c_last_status
        end function c_last_status

        function c_last_error() bind(c, name='sphercoef_last_error')
            import :: c_ptr
            type(c_ptr) :: c_last_error
        end function c_last_error

        function c_strlen(text) bind(c, name='strlen')
            import :: c_ptr, c_size_t
            type(c_ptr), value :: text
            integer(c_size_t) :: c_strlen
        end function c_strlen
    end interface

contains

    !> Makes a plan for bandwidth bw with the given options (the defaults of
    !> sphercoef_options when absent).  A failure (bw < 1 or too large, an
    !> option out of range, memory or threads short) leaves the plan unmade.
    !> A plan that is already made is refused with SPHERCOEF_INVALID_ARGUMENT
    !> and left as it is, as allocate refuses an allocated object: destroy
    !> it first.
    subroutine sphercoef_plan_create(plan, bw, options, stat, errmsg)
        type(sphercoef_plan), intent(inout) :: plan
        integer, intent(in) :: bw
        type(sphercoef_options), intent(in), optional :: options
        integer, intent(out), optional :: stat
        character(len=*), intent(inout), optional :: errmsg
        character(len=*), parameter :: where = 'sphercoef_plan_create'
        type(sphercoef_options) :: chosen

        if (c_associated(plan%handle)) then
            call finish(where, SPHERCOEF_INVALID_ARGUMENT, &
                'the plan is already made; destroy it first (sphercoef_plan_destroy)', stat, errmsg)
            return
        end if
        if (present(options)) chosen = options
        plan%handle = c_plan_create(int(bw, c_int), chosen)
        if (c_associated(plan%handle)) then
            call finish(where, SPHERCOEF_OK, '', stat, errmsg)
        else
            call finish(where, c_last_status(), '', stat, errmsg)
        end if
    end subroutine sphercoef_plan_create

    !> Releases the plan and everything it holds; an unmade plan is ignored.
    subroutine sphercoef_plan_destroy(plan)
        type(sphercoef_plan), intent(inout) :: plan

        call c_plan_destroy(plan%handle)
        plan%handle = c_null_ptr
    end subroutine sphercoef_plan_destroy

    !> The index, counted from 0, of c(l, m) in the coefficients of
    !> bandwidth bw; -1 unless bw >= 1 and 0 <= |m| <= l < bw.
    integer function sphercoef_coefficient_index(bw, l, m)
        integer, intent(in) :: bw, l, m

        sphercoef_coefficient_index = c_coefficient_index(int(bw, c_int), int(l, c_int), &
            int(m, c_int))
    end function sphercoef_coefficient_index

    ! Their procedures: from capi/forms.py (edit its tables and run it).
    !> The bandwidth bw of the plan; 0 for an unmade plan.
    integer function sphercoef_plan_bandwidth(plan)
        type(sphercoef_plan), intent(in) :: plan

        sphercoef_plan_bandwidth = c_plan_bandwidth(plan%handle)
    end function sphercoef_plan_bandwidth

    !> The cutoff the plan runs (bw for the option -1); 0 for an unmade plan.
    integer function sphercoef_plan_cutoff(plan)
        type(sphercoef_plan), intent(in) :: plan

        sphercoef_plan_cutoff = c_plan_cutoff(plan%handle)
    end function sphercoef_plan_cutoff

    !> The number of threads the plan computes on (one per core for the option
    !> 0); 0 for an unmade plan.
    integer function sphercoef_plan_threads(plan)
        type(sphercoef_plan), intent(in) :: plan

        sphercoef_plan_threads = c_plan_threads(plan%handle)
    end function sphercoef_plan_threads

    !> The Legendre step the plan runs, SPHERCOEF_LEGENDRE_TABLES,
    !> SPHERCOEF_LEGENDRE_ON_THE_FLY or SPHERCOEF_LEGENDRE_SAMPLED (for
    !> SPHERCOEF_LEGENDRE_AUTOMATIC, the one it chose);
    !> SPHERCOEF_LEGENDRE_AUTOMATIC for an unmade plan.
    integer function sphercoef_plan_legendre(plan)
        type(sphercoef_plan), intent(in) :: plan

        sphercoef_plan_legendre = c_plan_legendre(plan%handle)
    end function sphercoef_plan_legendre

    !> The bytes the plan holds: those of its forward and its inverse
    !> transform (a table set that the two share counted once for each, as the
    !> C++ bytes() of each does) and the staging arrays of the interleaved
    !> coefficients; 0 for an unmade plan.
    integer(c_size_t) function sphercoef_plan_bytes(plan)
        type(sphercoef_plan), intent(in) :: plan

        sphercoef_plan_bytes = c_plan_bytes(plan%handle)
    end function sphercoef_plan_bytes

    subroutine forward_one(plan, grid, coefs, stat, errmsg)
        type(sphercoef_plan), intent(in) :: plan
        complex(c_double_complex), intent(in) :: grid(:, :)
        complex(c_double_complex), intent(inout) :: coefs(:)
        integer, intent(out), optional :: stat
        character(len=*), intent(inout), optional :: errmsg
        character(len=:), allocatable :: message
        integer(c_int) :: fields, status

        call check_shapes(plan, shape(grid), shape(coefs), fields, status, message)
        if (status == SPHERCOEF_OK) status = c_forward(plan%handle, fields, grid, coefs)
        call finish('sphercoef_forward', status, message, stat, errmsg)
    end subroutine forward_one

    subroutine forward_many(plan, grid, coefs, stat, errmsg)
        type(sphercoef_plan), intent(in) :: plan
        complex(c_double_complex), intent(in) :: grid(:, :, :)
        complex(c_double_complex), intent(inout) :: coefs(:, :)
        integer, intent(out), optional :: stat
        character(len=*), intent(inout), optional :: errmsg
        character(len=:), allocatable :: message
        integer(c_int) :: fields, status

        call check_shapes(plan, shape(grid), shape(coefs), fields, status, message)
        if (status == SPHERCOEF_OK) status = c_forward(plan%handle, fields, grid, coefs)
        call finish('sphercoef_forward', status, message, stat, errmsg)
    end subroutine forward_many

    subroutine forward_real_one(plan, grid, coefs, stat, errmsg)
        type(sphercoef_plan), intent(in) :: plan
        real(c_double), intent(in) :: grid(:, :)
        complex(c_double_complex), intent(inout) :: coefs(:)
        integer, intent(out), optional :: stat
        character(len=*), intent(inout), optional :: errmsg
        character(len=:), allocatable :: message
        integer(c_int) :: fields, status

        call check_shapes(plan, shape(grid), shape(coefs), fields, status, message)
        if (status == SPHERCOEF_OK) status = c_forward_real(plan%handle, fields, grid, coefs)
        call finish('sphercoef_forward', status, message, stat, errmsg)
    end subroutine forward_real_one

    subroutine forward_real_many(plan, grid, coefs, stat, errmsg)
        type(sphercoef_plan), intent(in) :: plan
        real(c_double), intent(in) :: grid(:, :, :)
        complex(c_double_complex), intent(inout) :: coefs(:, :)
        integer, intent(out), optional :: stat
        character(len=*), intent(inout), optional :: errmsg
        character(len=:), allocatable :: message
        integer(c_int) :: fields, status

        call check_shapes(plan, shape(grid), shape(coefs), fields, status, message)
        if (status == SPHERCOEF_OK) status = c_forward_real(plan%handle, fields, grid, coefs)
        call finish('sphercoef_forward', status, message, stat, errmsg)
    end subroutine forward_real_many

    subroutine inverse_one(plan, coefs, grid, stat, errmsg)
        type(sphercoef_plan), intent(in) :: plan
        complex(c_double_complex), intent(in) :: coefs(:)
        complex(c_double_complex), intent(inout) :: grid(:, :)
        integer, intent(out), optional :: stat
        character(len=*), intent(inout), optional :: errmsg
        character(len=:), allocatable :: message
        integer(c_int) :: fields, status

        call check_shapes(plan, shape(grid), shape(coefs), fields, status, message)
        if (status == SPHERCOEF_OK) status = c_inverse(plan%handle, fields, coefs, grid)
        call finish('sphercoef_inverse', status, message, stat, errmsg)
    end subroutine inverse_one

    subroutine inverse_many(plan, coefs, grid, stat, errmsg)
        type(sphercoef_plan), intent(in) :: plan
        complex(c_double_complex), intent(in) :: coefs(:, :)
        complex(c_double_complex), intent(inout) :: grid(:, :, :)
        integer, intent(out), optional :: stat
        character(len=*), intent(inout), optional :: errmsg
        character(len=:), allocatable :: message
        integer(c_int) :: fields, status

        call check_shapes(plan, shape(grid), shape(coefs), fields, status, message)
        if (status == SPHERCOEF_OK) status = c_inverse(plan%handle, fields, coefs, grid)
        call finish('sphercoef_inverse', status, message, stat, errmsg)
    end subroutine inverse_many

    subroutine inverse_real_one(plan, coefs, grid, stat, errmsg)
        type(sphercoef_plan), intent(in) :: plan
        complex(c_double_complex), intent(in) :: coefs(:)
        real(c_double), intent(inout) :: grid(:, :)
        integer, intent(out), optional :: stat
        character(len=*), intent(inout), optional :: errmsg
        character(len=:), allocatable :: message
        integer(c_int) :: fields, status

        call check_shapes(plan, shape(grid), shape(coefs), fields, status, message)
        if (status == SPHERCOEF_OK) status = c_inverse_real(plan%handle, fields, coefs, grid)
        call finish('sphercoef_inverse', status, message, stat, errmsg)
    end subroutine inverse_real_one

    subroutine inverse_real_many(plan, coefs, grid, stat, errmsg)
        type(sphercoef_plan), intent(in) :: plan
        complex(c_double_complex), intent(in) :: coefs(:, :)
        real(c_double), intent(inout) :: grid(:, :, :)
        integer, intent(out), optional :: stat
        character(len=*), intent(inout), optional :: errmsg
        character(len=:), allocatable :: message
        integer(c_int) :: fields, status

        call check_shapes(plan, shape(grid), shape(coefs), fields, status, message)
        if (status == SPHERCOEF_OK) status = c_inverse_real(plan%handle, fields, coefs, grid)
        call finish('sphercoef_inverse', status, message, stat, errmsg)
    end subroutine inverse_real_many
    ! End of their procedures.

    ! The field count of a call on a grid of shape gridShape,
    ! (2bw, 2bw[, fields]), and coefficients of shape coefShape,
    ! (bw^2[, fields]); status SPHERCOEF_INVALID_ARGUMENT and a message when
    ! the plan is unmade or a shape does not fit it.
    subroutine check_shapes(plan, gridShape, coefShape, fields, status, message)
        type(sphercoef_plan), intent(in) :: plan
        integer, intent(in) :: gridShape(:), coefShape(:)
        integer(c_int), intent(out) :: fields, status
        character(len=:), allocatable, intent(out) :: message
        integer :: bw, gridFields, coefFields

        bw = c_plan_bandwidth(plan%handle)
        gridFields = product(gridShape(3:))
        coefFields = product(coefShape(2:))
        fields = int(gridFields, c_int)
        status = SPHERCOEF_INVALID_ARGUMENT
        if (bw == 0) then
            message = 'the plan is not made (sphercoef_plan_create)'
        else if (gridShape(1) /= 2 * bw .or. gridShape(2) /= 2 * bw) then
            message = 'grid has shape (' // text(gridShape(1)) // ', ' // text(gridShape(2)) // &
                '), expected (2bw, 2bw) = (' // text(2 * bw) // ', ' // text(2 * bw) // ')'
        else if (coefShape(1) /= bw * bw) then
            message = 'coefs has ' // text(coefShape(1)) // ' values per field, expected bw^2 = ' &
                // text(bw * bw)
        else if (gridFields /= coefFields) then
            message = 'grid holds ' // text(gridFields) // ' fields, coefs ' // text(coefFields)
        else if (gridFields == 0) then
            message = 'grid and coefs hold no fields'
        else
            status = SPHERCOEF_OK
            message = ''
        end if
    end subroutine check_shapes

    ! Hands the outcome of a call of `where` to its caller: stat and errmsg
    ! when present; without stat, a failure writes its text to the standard
    ! error unit and stops the program.  The text is "<where>: <message>",
    ! or, when `message` is empty, that of the C interface with `where` for
    ! the C function's name (sphercoef_forward for sphercoef_forward_real).
    subroutine finish(where, status, message, stat, errmsg)
        character(len=*), intent(in) :: where
        integer(c_int), intent(in) :: status
        character(len=*), intent(in) :: message
        integer, intent(out), optional :: stat
        character(len=*), intent(inout), optional :: errmsg
        character(len=:), allocatable :: full

        if (present(stat)) stat = status
        if (status == SPHERCOEF_OK) return
        if (len(message) > 0) then
            full = where // ': ' // message
        else
            full = where // ': ' // last_error_text()
        end if
        if (present(errmsg)) errmsg = full
        if (.not. present(stat)) then
            write (error_unit, '(a)') full
            stop 1
        end if
    end subroutine finish

    ! The text of the C interface's last failure on this thread without the
    ! name of the C function that starts it ("sphercoef_forward_real: ").
    function last_error_text() result(message)
        character(len=:), allocatable :: message
        character(kind=c_char), pointer :: chars(:)
        type(c_ptr) :: text_pointer
        integer :: i, colon

        text_pointer = c_last_error()
        call c_f_pointer(text_pointer, chars, [c_strlen(text_pointer)])
        allocate (character(len=size(chars)) :: message)
        do i = 1, size(chars)
            message(i:i) = chars(i)
        end do
        colon = index(message, ': ')
        if (colon > 0) message = message(colon + 2:)
    end function last_error_text

    ! n in decimal, without blanks.
    function text(n)
        integer, intent(in) :: n
        character(len=:), allocatable :: text
        character(len=24) :: buffer

        write (buffer, '(i0)') n
        text = trim(buffer)
    end function text

end module sphercoef
